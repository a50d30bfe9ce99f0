// The project switcher as a person meets it: the host and two space apps
// of projects A and B under a window manager (openbox) on the test's X
// server, with a session bus and an accessibility bus of the test's own,
// driven with xdotool and read through ../shared/tools/a11y and xprop.
// Screenshots go to KESTRO_SCREENSHOTS (else the temporary folder).
#include "attention/ClaudeAttention.h"
#include "attention/HookConsent.h"
#include "platform/Bus.h"
#include "platform/HotKeys.h"
#include "spaces/Shared.h"
#include "spaces/SpaceApps.h"
#include "spaces/SpaceStore.h"
#include "support/ForeignGrab.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>

#include <unistd.h>

using namespace kestro;

namespace {

class SwitcherApp : public ::testing::Test {
protected:
    void SetUp() override {
        const QString missing = test::TestDesktop::missing({"xdotool", "xprop", "openbox", "import", "dbus-daemon"});
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        a11yTool = test::TestDesktop::a11yFolder();
        ASSERT_TRUE(test::TestDesktop::useOwnSessionBus());
        ASSERT_TRUE(Bus::isAvailable());
        // A host of an earlier test leaves the bus a moment after it ends.
        ASSERT_TRUE(test::waitFor([] { return !Bus::isRunning(QStringLiteral(KESTRO_BUNDLE_ID)); }, 30000));
        env = test::TestDesktop::environment(home.path());
        ASSERT_TRUE(desktop.start(env));
    }

    void TearDown() override {
        desktop.stop();
    }

    static void TearDownTestSuite() {
        test::TestDesktop::endOwnSessionBus();
    }

    static test::ProcessResult run(const QString& program, const QStringList& arguments, int timeoutMs = 60000) {
        return test::run(program, arguments, QProcessEnvironment::systemEnvironment(), timeoutMs);
    }

    QProcess* spawn(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                    bool quiet = true) {
        return desktop.spawn(program, arguments, environment, quiet);
    }

    // Installs and starts the space app of a new project folder; its window.
    QString startProject(const QString& name, QProcess** started) {
        const QString folder = home.file(name);
        QDir().mkpath(folder);
        const test::ProcessResult installed =
            test::run(QStringLiteral(KESTRO_BINARY), {"--install-space", folder}, env, 120000);
        EXPECT_EQ(installed.exitCode, 0) << installed.err.constData();
        const QString identifier = SpaceApps::bundleIdentifier(folder);
        *started = spawn(QString::fromUtf8(installed.out).trimmed() + "/Contents/MacOS/Kestro", {}, env);
        QString window;
        EXPECT_TRUE(test::waitFor([&] { return !(window = windowOf("^" + identifier + "$")).isEmpty(); }, 120000))
            << "no window for " << name.toStdString();
        EXPECT_TRUE(test::waitFor([&] { return Bus::property(identifier, "Folder").toString() == folder; }, 120000));
        return window;
    }

    // The first shown window wider than 400 pixels whose class matches.
    static QString windowOf(const QString& classPattern) {
        const test::ProcessResult found = run("xdotool", {"search", "--onlyvisible", "--classname", classPattern});
        for (const QByteArray& id : found.out.split('\n')) {
            if (id.trimmed().isEmpty())
                continue;
            const test::ProcessResult geometry = run("xdotool", {"getwindowgeometry", "--shell", id.trimmed()});
            for (const QByteArray& line : geometry.out.split('\n'))
                if (line.startsWith("WIDTH=") && line.mid(6).toInt() > 400)
                    return QString::fromLatin1(id.trimmed());
        }
        return {};
    }

    // The host's home window, once it shows: on a busy machine it may come
    // up, or show again as other windows come and go, a while after asked.
    static QString hostWindow() {
        QString window;
        test::waitFor([&] { return !(window = windowOf("^Kestro$")).isEmpty(); }, 30000);
        return window;
    }

    static QString activeWindow() {
        const QByteArray out = run("xprop", {"-root", "_NET_ACTIVE_WINDOW"}).out;
        const QRegularExpressionMatch m = QRegularExpression("# (0x[0-9a-f]+)").match(QString::fromLatin1(out));
        return m.hasMatch() ? QString::number(m.captured(1).toULongLong(nullptr, 16)) : QString();
    }

    static bool becomesActive(const QString& window) {
        return test::waitFor([&] { return activeWindow() == window; }, 30000);
    }

    static void activate(const QString& window) {
        run("xdotool", {"windowactivate", "--sync", window});
        EXPECT_TRUE(becomesActive(window));
    }

    static bool panelShown() {
        return !run("xdotool", {"search", "--onlyvisible", "--name", "^Project Switcher$"}).out.trimmed().isEmpty();
    }

    static void xdotool(const QStringList& arguments) { run("xdotool", arguments); }

    QString tree() const { return QString::fromUtf8(a11y({"tree", "Kestro"}).out); }

    // The tile's line in the accessibility tree, once a tile has that name.
    QString tileLine(const QString& name, int timeoutMs = 30000) const {
        QString line;
        test::waitFor(
            [&] {
                for (const QString& l : tree().split(u'\n'))
                    if (l.contains(QStringLiteral("list item [") + name + u']'))
                        line = l;
                return !line.isEmpty();
            },
            timeoutMs);
        return line;
    }

    std::optional<QPoint> find(const QString& role, const QString& name) const {
        const test::ProcessResult found = a11y({"find", "Kestro", role, name});
        const QList<QByteArray> xy = found.out.trimmed().split(' ');
        if (found.exitCode != 0 || xy.size() != 2)
            return std::nullopt;
        return QPoint(xy[0].toInt(), xy[1].toInt());
    }

    QString screenshot(const QString& name) const {
        const QString folder = qEnvironmentVariableIsSet("KESTRO_SCREENSHOTS") ? qEnvironmentVariable("KESTRO_SCREENSHOTS")
                                                                                : QDir::tempPath();
        const QString file = QDir(folder).filePath(name);
        run("import", {"-window", "root", file});
        return file;
    }

    test::TempHome home;
    QProcessEnvironment env;
    QString a11yTool;
    test::TestDesktop desktop;

private:
    test::ProcessResult a11y(const QStringList& arguments) const {
        return test::run(QStringLiteral("/usr/bin/python3"), QStringList{a11yTool + "/a11y.py"} + arguments, env, 60000);
    }
};

TEST_F(SwitcherApp, SwitchesBetweenProjectsByKeysAndPointer) {
    // The hooks question was answered before: no.
    ASSERT_TRUE(Shared::defaults().setValue(HookConsent::kConsentKey, HookConsent::kDeclined).ok());
    spawn(QStringLiteral(KESTRO_BINARY), {}, env);
    ASSERT_TRUE(test::waitFor([] { return Bus::isRunning(QStringLiteral(KESTRO_BUNDLE_ID)); }, 120000));
    QProcess* appA = nullptr;
    QProcess* appB = nullptr;
    const QString b = startProject("B", &appB);
    const QString a = startProject("A", &appA);
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    const QString projectA = home.file("A");
    const QString projectB = home.file("B");

    // A quick Super+Tab from A switches to B without the panel.
    activate(a);
    xdotool({"keydown", "super", "key", "Tab", "keyup", "super"});
    EXPECT_TRUE(becomesActive(b));
    EXPECT_FALSE(panelShown());

    // Held, the panel shows both tiles with B selected; the release switches.
    activate(a);
    xdotool({"keydown", "super", "key", "Tab"});
    ASSERT_TRUE(test::waitFor(panelShown, 30000));
    EXPECT_TRUE(tileLine("B").contains("selected")) << tree().toStdString();
    EXPECT_FALSE(tileLine("A").isEmpty());
    EXPECT_FALSE(tileLine("A").contains("selected"));
    screenshot("switcher-held.png");
    xdotool({"keyup", "super"});
    EXPECT_TRUE(becomesActive(b));
    EXPECT_TRUE(test::waitFor([] { return !panelShown(); }, 30000));

    // Super+Shift+Tab from idle selects the last tile; Super+Escape ends
    // the session and activates nothing.
    xdotool({"keydown", "super", "key", "shift+Tab"});
    ASSERT_TRUE(test::waitFor(panelShown, 30000));
    EXPECT_TRUE(tileLine("A").contains("selected")) << tree().toStdString();
    xdotool({"key", "Escape"});
    EXPECT_TRUE(test::waitFor([] { return !panelShown(); }, 30000));
    xdotool({"keyup", "super"});
    EXPECT_EQ(activeWindow(), b);

    // The pointer selects a tile by moving onto it, and a click switches.
    activate(a);
    xdotool({"mousemove", "--sync", "5", "5"});
    xdotool({"keydown", "super", "key", "Tab"});
    ASSERT_TRUE(test::waitFor(panelShown, 30000));
    ASSERT_TRUE(tileLine("B").contains("selected"));
    const std::optional<QPoint> tileA = find("list item", "A");
    ASSERT_TRUE(tileA);
    xdotool({"mousemove", "--sync", QString::number(tileA->x()), QString::number(tileA->y())});
    EXPECT_TRUE(test::waitFor([&] { return tileLine("A").contains("selected"); }, 30000)) << tree().toStdString();
    const std::optional<QPoint> tileB = find("list item", "B");
    ASSERT_TRUE(tileB);
    xdotool({"mousemove", "--sync", QString::number(tileB->x()), QString::number(tileB->y()), "click", "1"});
    EXPECT_TRUE(becomesActive(b));
    EXPECT_TRUE(test::waitFor([] { return !panelShown(); }, 30000));
    xdotool({"keyup", "super"});

    // A Claude working in A gives its tile a badge, and one waiting in B
    // gives B's tile the waiting dot, once the host has seen them (it polls
    // the attention folder each second, and counts the Claudes at a press).
    const QString claude = home.file("bin/claude");
    QDir().mkpath(QFileInfo(claude).absolutePath());
    ASSERT_TRUE(QFile::copy("/bin/sleep", claude));
    QProcess* worker = desktop.added();
    worker->setWorkingDirectory(projectA);
    worker->start(claude, {"600"});
    ASSERT_TRUE(worker->waitForStarted(30000));
    const QString attention = ClaudeAttention::directory() + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
    home.write(QDir(home.path()).relativeFilePath(attention), projectB.toUtf8() + "\n{}");

    const auto heldShows = [&](const QStringList& names) {
        xdotool({"keydown", "super", "key", "Tab"});
        bool all = test::waitFor(panelShown, 30000);
        for (const QString& name : names)
            all = all && !tileLine(name, 5000).isEmpty();
        if (all)
            screenshot("switcher-badge.png");
        xdotool({"key", "Escape", "keyup", "super"});
        EXPECT_TRUE(test::waitFor([] { return !panelShown(); }, 30000));
        return all;
    };
    EXPECT_TRUE(test::waitFor([&] { return heldShows({"A, 1 Claude", "B, Claude is waiting"}); }, 120000))
        << tree().toStdString();

    // With one project app, Super+Tab brings it forward at once.
    appB->kill();
    ASSERT_TRUE(test::waitFor([&] { return !Bus::isRunning(SpaceApps::bundleIdentifier(projectB)); }, 30000));
    const QString host = hostWindow();
    ASSERT_FALSE(host.isEmpty()) << run("xwininfo", {"-root", "-tree"}).out.constData();
    activate(host);
    xdotool({"keydown", "super", "key", "Tab", "keyup", "super"});
    EXPECT_TRUE(becomesActive(a));
    EXPECT_FALSE(panelShown());

    // With none, the host's home window comes up.
    appA->kill();
    ASSERT_TRUE(test::waitFor([&] { return !Bus::isRunning(SpaceApps::bundleIdentifier(projectA)); }, 30000));
    xdotool({"windowminimize", "--sync", host});
    xdotool({"keydown", "super", "key", "Tab", "keyup", "super"});
    EXPECT_TRUE(becomesActive(host)) << activeWindow().toStdString();
}

// Another client holds Super+Tab when the host starts: the host logs the
// refusal, and takes the keys once that client's window is gone.
TEST_F(SwitcherApp, TakesItsKeysOnceTheClientHoldingThemQuits) {
    test::ForeignGrab holder(HotKeys::Key::Tab, XCB_MOD_MASK_4);
    ASSERT_TRUE(holder.holds());
    const QString holderWindow = QStringLiteral("0x") + QString::number(holder.window(), 16);
    const auto listed = [&] {
        return QString::fromLatin1(run("xprop", {"-root", "_NET_CLIENT_LIST"}).out).contains(holderWindow);
    };
    ASSERT_TRUE(test::waitFor(
        [&] {
            if (test::waitFor(listed, 3000))
                return true;
            holder.remap();
            return false;
        },
        60000))
        << "the window manager lists the holder's window";
    ASSERT_TRUE(Shared::defaults().setValue(HookConsent::kConsentKey, HookConsent::kDeclined).ok());

    const QString log = home.file("host.log");
    QProcess* hostProcess = desktop.added();
    hostProcess->setProcessEnvironment(env);
    hostProcess->setStandardOutputFile(QProcess::nullDevice());
    hostProcess->setStandardErrorFile(log);
    hostProcess->start(QStringLiteral(KESTRO_BINARY), {});
    ASSERT_TRUE(hostProcess->waitForStarted(30000));
    ASSERT_TRUE(test::waitFor(
        [&] { return test::readAll(log).contains("Couldn't register Super+Tab (status 10): another app owns it"); },
        120000))
        << test::readAll(log).constData();
    EXPECT_FALSE(test::readAll(log).contains("Couldn't register Super+Shift+Tab"));

    QProcess* appA = nullptr;
    const QString a = startProject("A", &appA);
    const QString host = hostWindow();
    ASSERT_FALSE(host.isEmpty());

    holder.release();
    ASSERT_TRUE(test::waitFor([&] { return !listed(); }, 30000));
    // Pressed until the host has taken the keys: it retries as the window
    // leaves the window manager's list.
    EXPECT_TRUE(test::waitFor(
        [&] {
            activate(host);
            xdotool({"keydown", "super", "key", "Tab", "keyup", "super"});
            return test::waitFor([&] { return activeWindow() == a; }, 2000);
        },
        60000));
}

} // namespace
