#include "platform/Bus.h"
#include "spaces/SpaceApps.h"
#include "spaces/SpaceStore.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

using namespace kestro;

namespace {

uint ownerPid(const QString& identifier) {
    QDBusMessage m = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "GetConnectionUnixProcessID");
    m << Bus::nameFor(identifier);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(m, QDBus::Block, 5000);
    return reply.arguments().isEmpty() ? 0 : reply.arguments().first().toUInt();
}

// The X window whose class names the bundle identifier, from xwininfo's tree.
QString windowOf(const QString& identifier) {
    const test::ProcessResult tree = test::run("xwininfo", {"-root", "-tree"});
    for (const QByteArray& line : tree.out.split('\n'))
        if (line.contains("(\"" + identifier.toUtf8() + "\""))
            return QString::fromLatin1(line.trimmed().split(' ').first());
    return {};
}

} // namespace

TEST(SpaceLaunch, TheAppOwnsItsNameShowsItsIconAndASecondStartActivatesIt) {
    if (!Bus::isAvailable() || qEnvironmentVariableIsEmpty("DISPLAY") ||
        QStandardPaths::findExecutable("xprop").isEmpty())
        GTEST_SKIP() << "needs a session bus, an X server and xprop";
    test::TempHome home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", home.path());
    const QString folder = home.file("launch me");
    QDir().mkpath(folder);
    const test::ProcessResult installed =
        test::run(QStringLiteral(KESTRO_BINARY), {"--install-space", folder}, environment);
    ASSERT_EQ(installed.exitCode, 0) << installed.err.constData();
    const QString bundle = QString::fromUtf8(installed.out).trimmed();
    const QString executable = bundle + "/Contents/MacOS/Kestro";
    const QString identifier = SpaceApps::bundleIdentifier(folder);
    ASSERT_FALSE(Bus::isRunning(identifier));

    // The launcher installs the app and starts its executable detached.
    const auto launch = [&] {
        std::optional<bool> done;
        SpaceApps::launch(folder, {}, [&](bool ok) { done = ok; });
        EXPECT_TRUE(test::waitFor([&] { return done.has_value(); }, 30000));
        return done.value_or(false);
    };
    ASSERT_TRUE(launch());
    ASSERT_TRUE(test::waitFor([&] { return Bus::isRunning(identifier); }, 30000));
    const uint pid = ownerPid(identifier);
    ASSERT_NE(pid, 0u);
    const auto stop = qScopeGuard([&] { ::kill(pid_t(pid), SIGKILL); });
    EXPECT_NE(pid, uint(QCoreApplication::applicationPid()));
    // The app answers once its main thread is free (it restores its project
    // first), which takes a while on a loaded machine.
    EXPECT_TRUE(test::waitFor([&] { return Bus::property(identifier, "Folder").toString() == folder; }, 30000))
        << Bus::property(identifier, "Folder").toString().toStdString();
    EXPECT_EQ(Bus::property(identifier, "BundleId", 30000).toString(), identifier);

    // Its window carries the space's own class and icon.
    QString window;
    ASSERT_TRUE(test::waitFor([&] { return !(window = windowOf(identifier)).isEmpty(); }, 30000));
    const test::ProcessResult icon = test::run("xprop", {"-id", window, "-len", "4000000", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"});
    const QList<QByteArray> words = icon.out.mid(icon.out.indexOf('=') + 1).split(',');
    ASSERT_GT(words.size(), 2 + 512 * 512 - 1) << icon.out.left(200).constData();
    EXPECT_EQ(words[0].trimmed(), "512");
    EXPECT_EQ(words[1].trimmed(), "512");
    // Left of the glyph, halfway down, the plate shows the space's accent.
    const QRgb plate = QRgb(words[2 + 256 * 512 + 100].trimmed().toULongLong());
    const QColor accent = SpaceStore::load(folder).accent();
    EXPECT_LE(std::abs(qRed(plate) - accent.red()) + std::abs(qGreen(plate) - accent.green()) +
                  std::abs(qBlue(plate) - accent.blue()),
              8);

    // Starting it again hands over to the running one and ends.
    const test::ProcessResult second = test::run(executable, {}, environment, 30000);
    EXPECT_FALSE(second.timedOut);
    EXPECT_EQ(second.exitCode, 0) << second.err.constData();
    EXPECT_EQ(ownerPid(identifier), pid);
    EXPECT_EQ(::kill(pid_t(pid), 0), 0);

    // So does the launcher: the running app is activated, nothing new starts.
    EXPECT_TRUE(launch());
    EXPECT_EQ(ownerPid(identifier), pid);
}
