#include "console/TerminalStore.h"
#include "platform/Bus.h"
#include "spaces/SessionStore.h"
#include "spaces/SpaceApps.h"
#include "spaces/SpaceStore.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include <unistd.h>

using namespace kestro;

namespace {

uint ownerPid(const QString& identifier) {
    QDBusMessage m = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "GetConnectionUnixProcessID");
    m << Bus::nameFor(identifier);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(m, QDBus::Block, 5000);
    return reply.arguments().isEmpty() ? 0 : reply.arguments().first().toUInt();
}

// The hosts running on this test's session bus, by process id. Other test
// programs start hosts of the same build at the same time, each on a bus
// of its own.
QByteArrayList hostsOnThisBus() {
    const QByteArray bus = "DBUS_SESSION_BUS_ADDRESS=" + qgetenv("DBUS_SESSION_BUS_ADDRESS");
    QByteArrayList hosts;
    for (const QByteArray& pid : test::run("pgrep", {"-fx", QStringLiteral(KESTRO_BINARY)}).out.trimmed().split('\n')) {
        QFile environment(QStringLiteral("/proc/") + QString::fromLatin1(pid) + QStringLiteral("/environ"));
        if (!pid.isEmpty() && environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(bus))
            hosts << pid;
    }
    return hosts;
}

// The X window whose class names the bundle identifier, from xwininfo's tree.
QString windowOf(const QString& identifier) {
    const test::ProcessResult tree = test::run("xwininfo", {"-root", "-tree"});
    for (const QByteArray& line : tree.out.split('\n'))
        if (line.contains("(\"" + identifier.toUtf8() + "\""))
            return QString::fromLatin1(line.trimmed().split(' ').first());
    return {};
}

// The shown windows (wider than 400 pixels, as a main window is) whose
// class's instance name matches `name`, a regular expression.
QStringList shownWindows(const QString& name) {
    QStringList shown;
    const test::ProcessResult found = test::run("xdotool", {"search", "--onlyvisible", "--classname", name});
    for (const QByteArray& id : found.out.split('\n')) {
        if (id.trimmed().isEmpty())
            continue;
        const test::ProcessResult geometry = test::run("xdotool", {"getwindowgeometry", "--shell", id.trimmed()});
        for (const QByteArray& line : geometry.out.split('\n'))
            if (line.startsWith("WIDTH=") && line.mid(6).toInt() > 400)
                shown << QString::fromLatin1(id.trimmed());
    }
    return shown;
}

// Whether the shown window `upper` lies above `lower` (X window ids, as
// xdotool prints them).
bool isAbove(const QString& upper, const QString& lower) {
    // xwininfo lists the root's children from the top down.
    const test::ProcessResult children = test::run("xwininfo", {"-root", "-children"});
    for (const QByteArray& line : children.out.split('\n')) {
        const QString id = QString::number(line.trimmed().split(' ').first().toULongLong(nullptr, 0));
        if (id == upper || id == lower)
            return id == upper;
    }
    return false;
}

bool hasTools() {
    return Bus::isAvailable() && !qEnvironmentVariableIsEmpty("DISPLAY") &&
           !QStandardPaths::findExecutable("xdotool").isEmpty();
}

const QString kHostClass = QStringLiteral("^Kestro$");

// Starts `executable` detached with `environment`, its log going to the
// file `log` (or nowhere); its process id.
qint64 start(const QString& executable, const QProcessEnvironment& environment, const QString& log = {}) {
    QProcess process;
    process.setProgram(executable);
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(log.isEmpty() ? QProcess::nullDevice() : log);
    qint64 pid = 0;
    return process.startDetached(&pid) ? pid : 0;
}

} // namespace

// "All Projects" (Ctrl+Shift+O) in a space app starts the host when it does
// not run, and brings the running one forward the next time.
TEST(SpaceLaunch, AllProjectsStartsTheHostOrBringsItForward) {
    if (!hasTools())
        GTEST_SKIP() << "needs a session bus, an X server and xdotool";
    test::TempHome home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", home.path());
    const QString folder = home.file("all projects");
    QDir().mkpath(folder);
    const test::ProcessResult installed =
        test::run(QStringLiteral(KESTRO_BINARY), {"--install-space", folder}, environment);
    ASSERT_EQ(installed.exitCode, 0) << installed.err.constData();
    const QString identifier = SpaceApps::bundleIdentifier(folder);
    const QString host = QStringLiteral(KESTRO_BUNDLE_ID);
    // A host killed by the test before leaves the bus a moment later.
    ASSERT_TRUE(test::waitFor([&] { return !Bus::isRunning(host); }, 30000)) << "another host runs on this bus";

    const qint64 app = start(QString::fromUtf8(installed.out).trimmed() + "/Contents/MacOS/Kestro", environment);
    ASSERT_NE(app, 0);
    uint hostPid = 0;
    const auto stop = qScopeGuard([&] {
        ::kill(pid_t(app), SIGKILL);
        if (hostPid)
            ::kill(pid_t(hostPid), SIGKILL);
    });
    QString window;
    ASSERT_TRUE(test::waitFor([&] {
        const QStringList shown = shownWindows("^" + QRegularExpression::escape(identifier) + "$");
        window = shown.value(0);
        return !window.isEmpty();
    }, 60000));
    // The app answers its bus once its project is restored.
    ASSERT_TRUE(test::waitFor([&] { return Bus::property(identifier, "Folder").toString() == folder; }, 60000));

    // The process whose window has the keyboard focus (none: 0).
    const auto focused = [] { return test::run("xdotool", {"getwindowfocus", "getwindowpid"}).out.trimmed().toUInt(); };
    // Presses "All Projects" in the space app's window, once it has the focus.
    const auto allProjects = [&] {
        test::run("xdotool", {"windowfocus", "--sync", window});
        if (!test::waitFor([&] { return focused() == uint(app); }, 60000))
            return false;
        test::run("xdotool", {"key", "--clearmodifiers", "ctrl+alt+shift+o"});
        return true;
    };
    ASSERT_TRUE(allProjects()) << focused();
    ASSERT_TRUE(test::waitFor([&] { return Bus::isRunning(host); }, 60000));
    hostPid = ownerPid(host);
    ASSERT_NE(hostPid, 0u);
    // The host's window is its own, not grouped with the space app's. It
    // takes the focus as it first shows, so no later activation of it can
    // take the focus from the press below.
    QString hostWindow;
    ASSERT_TRUE(test::waitFor([&] { return !(hostWindow = shownWindows(kHostClass).value(0)).isEmpty(); }, 60000));
    ASSERT_TRUE(test::waitFor([&] { return focused() == hostPid; }, 60000)) << focused();

    // Again, with the space app's window on top: the running host answers
    // and brings its window above with the keyboard focus, which the space
    // app held; no second host starts.
    test::run("xdotool", {"windowraise", window});
    ASSERT_TRUE(test::waitFor([&] { return isAbove(window, hostWindow); }, 60000));
    ASSERT_TRUE(allProjects()) << focused();
    EXPECT_TRUE(test::waitFor([&] { return isAbove(hostWindow, window); }, 60000));
    EXPECT_TRUE(test::waitFor([&] { return focused() == hostPid; }, 60000)) << focused();
    EXPECT_EQ(ownerPid(host), hostPid);
    EXPECT_EQ(hostsOnThisBus(), QByteArrayList{QByteArray::number(hostPid)});
    EXPECT_EQ(::kill(pid_t(app), 0), 0);
}

// A host started at login keeps its window hidden; a second start of the
// host shows it and ends, leaving one running host.
TEST(SpaceLaunch, ASecondStartOfAHiddenHostShowsItsWindow) {
    if (!hasTools())
        GTEST_SKIP() << "needs a session bus, an X server and xdotool";
    test::TempHome home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", home.path());
    const QString host = QStringLiteral(KESTRO_BUNDLE_ID);
    // A host killed by the test before leaves the bus a moment later.
    ASSERT_TRUE(test::waitFor([&] { return !Bus::isRunning(host); }, 30000)) << "another host runs on this bus";

    QProcessEnvironment atLogin = environment;
    atLogin.insert("KESTRO_LAUNCHED_AT_LOGIN", "1");
    const QString log = home.file("host.log");
    const qint64 first = start(QStringLiteral(KESTRO_BINARY), atLogin, log);
    ASSERT_NE(first, 0);
    const auto stop = qScopeGuard([&] { ::kill(pid_t(first), SIGKILL); });
    ASSERT_TRUE(test::waitFor([&] { return Bus::isRunning(host); }, 60000));
    // Past the check, half a second after the start, that shows a window
    // which did not show: still hidden.
    ASSERT_TRUE(test::waitFor([&] { return test::readAll(log).contains("the window stays hidden"); }, 60000))
        << test::readAll(log).constData();
    EXPECT_TRUE(shownWindows(kHostClass).isEmpty());

    const test::ProcessResult second = test::run(QStringLiteral(KESTRO_BINARY), {}, environment, 60000);
    EXPECT_FALSE(second.timedOut);
    EXPECT_EQ(second.exitCode, 0) << second.err.constData();
    EXPECT_TRUE(test::waitFor([&] { return !shownWindows(kHostClass).isEmpty(); }, 60000));
    EXPECT_EQ(ownerPid(host), uint(first));
}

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
    // The icon is drawn once the window shows.
    test::ProcessResult icon;
    QList<QByteArray> words;
    ASSERT_TRUE(test::waitFor(
        [&] {
            icon = test::run("xprop", {"-id", window, "-len", "4000000", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"});
            words = icon.out.mid(icon.out.indexOf('=') + 1).split(',');
            return words.size() > 2 + 512 * 512 - 1;
        },
        30000))
        << icon.out.left(200).constData();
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

namespace {

// Keeps `file` from being written, by root too; false when this system
// cannot.
bool lock(const QString& file, bool locked) {
    if (::geteuid() != 0)
        return QFile::setPermissions(file, locked ? QFile::ReadOwner : QFile::ReadOwner | QFile::WriteOwner);
    return test::run("chattr", {locked ? "+i" : "-i", file}).exitCode == 0;
}

} // namespace

// Quitting a space app whose edited document cannot be written: the quit
// asks; "Keep Editing" (the default) keeps the app running with its session
// and console layout written, "Discard Changes" ends it.
TEST(SpaceLaunch, QuittingWithADocumentThatCannotBeWrittenAsks) {
    if (!hasTools())
        GTEST_SKIP() << "needs a session bus, an X server and xdotool";
    test::TempHome home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", home.path());
    const QString folder = home.file("Projects/locked");
    QDir().mkpath(folder);
    const QString file = home.write("Projects/locked/a.txt", "text\n");
    SessionStore::save({"file:" + file}, QStringLiteral("file:") + file, folder);
    const test::ProcessResult installed =
        test::run(QStringLiteral(KESTRO_BINARY), {"--install-space", folder}, environment);
    ASSERT_EQ(installed.exitCode, 0) << installed.err.constData();
    const QString identifier = SpaceApps::bundleIdentifier(folder);
    const QString windows = "^" + QRegularExpression::escape(identifier) + "$";
    if (!lock(file, true))
        GTEST_SKIP() << "cannot make a file unwritable here";
    const auto unlock = qScopeGuard([&] { lock(file, false); });

    QProcess app;
    app.setProcessEnvironment(environment);
    app.start(QString::fromUtf8(installed.out).trimmed() + "/Contents/MacOS/Kestro", {});
    ASSERT_TRUE(app.waitForStarted(30000));
    const auto stop = qScopeGuard([&] {
        app.kill();
        app.waitForFinished(30000);
    });
    QString window;
    ASSERT_TRUE(test::waitFor([&] {
        window = shownWindows(windows).value(0);
        return !window.isEmpty();
    }, 60000));
    ASSERT_TRUE(test::waitFor([&] { return Bus::property(identifier, "Folder").toString() == folder; }, 60000));
    const auto dialogs = [&] { return test::run("xdotool", {"search", "--onlyvisible", "--classname", windows}).out.count('\n') - 1; };
    // The keys of an answer go to the dialog once it has the focus, not
    // merely once it shows (without a window manager the app gives it the
    // focus itself, a moment later).
    const auto answer = [&](const QStringList& keys) {
        for (const QByteArray& id : test::run("xdotool", {"search", "--onlyvisible", "--classname", windows}).out.split('\n'))
            if (!id.trimmed().isEmpty() && QString::fromLatin1(id.trimmed()) != window)
                test::run("xdotool", {"windowfocus", "--sync", QString::fromLatin1(id.trimmed())});
        test::run("xdotool", QStringList{"key"} + keys);
    };

    // An edit in the document's editor (the middle of the window).
    test::run("xdotool", {"mousemove", "--window", window, "700", "400", "click", "1"});
    test::run("xdotool", {"type", "--delay", "20", "edited "});
    // What quitting writes is written again when asked.
    SessionStore::save({}, std::nullopt, folder);
    QFile::remove(TerminalStore::file(folder));

    const auto quit = [&] {
        test::run("xdotool", {"windowfocus", "--sync", window});
        test::run("xdotool", {"key", "--clearmodifiers", "ctrl+q"});
        return test::waitFor([&] { return dialogs() >= 1; }, 60000);
    };
    ASSERT_TRUE(quit());
    answer({"Return"}); // Keep Editing
    ASSERT_TRUE(test::waitFor([&] { return dialogs() == 0; }, 60000));
    EXPECT_EQ(app.state(), QProcess::Running);
    EXPECT_EQ(SessionStore::load(folder).tabs, QStringList({"file:" + file}));
    EXPECT_TRUE(QFile::exists(TerminalStore::file(folder)));

    ASSERT_TRUE(quit());
    answer({"Tab", "space"}); // Discard Changes
    ASSERT_TRUE(app.waitForFinished(60000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "text\n");
}
