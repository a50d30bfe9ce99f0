#pragma once

// AppHarness: the running application as a person meets it, for checks of
// the chat views end to end.
//
//   class MyCheck : public AppHarness {};
//   TEST_F(MyCheck, Something) {
//       serve({reply({text("# Hello")})});           // the mock's replies
//       const QString project = makeProject();       // a trusted folder
//       const auto session = converse(project, "Hi"); // optional: a session
//       startApp(project, session);                  // a chat pane on it
//       ASSERT_TRUE(waitForControl("label", "~Hello"));
//       screenshot("hello.png");
//       click(*find("push button", "Copy"));
//   }
//
// It builds on ChatCliFixture (a temporary HOME and XDG folders, the mock
// Messages API of tests/chat/recorder with scripted replies, the pinned
// CLI): the shared setting "claudeCommand" names a wrapper that runs the
// pinned CLI against the mock (the pane environment drops the variables
// beginning with CLAUDE, so the wrapper sets them). The project's space app
// is installed with --install-space and started on the test's X server
// (the test runs under xvfb-run, the suite under dbus-run-session) with an
// accessibility bus of its own, and its saved session holds one chat pane:
// on a session written beforehand, or a new one. Controls are found through
// ../shared/tools/a11y (`a11y.py find`, `text`, `act`; set KESTRO_A11Y_TOOL
// to its folder elsewhere) and driven with xdotool at the place it reports;
// screenshots come from `import -window root`. Checks skip when a tool is
// missing. The application's permission guard runs on a clock the check
// moves (passPermissionGuard), never on the time the check takes.
#include "attention/HookConsent.h"
#include "chat/ChatDraft.h"
#include "chat/ChatCliFixture.h"
#include "platform/Bus.h"
#include "platform/ClaudeSessionID.h"
#include "platform/ShellQuote.h"
#include "spaces/SessionStore.h"
#include "spaces/Shared.h"
#include "spaces/SpaceApps.h"
#include "support/TestDesktop.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QRect>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>
#include <optional>

namespace kestro {

class AppHarness : public ChatCliFixture {
protected:
    void SetUp() override {
        ChatCliFixture::SetUp();
        if (IsSkipped())
            return;
        if (qEnvironmentVariableIsEmpty("DISPLAY") || !Bus::isAvailable())
            GTEST_SKIP() << "needs an X server and a session bus";
        for (const char* tool : {"xdotool", "import", "xclip"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << "needs " << tool;
        a11yTool = test::TestDesktop::a11yFolder();
        if (a11yTool.isEmpty() || !QFileInfo::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher")))
            GTEST_SKIP() << "needs ../shared/tools/a11y and at-spi2-core";
        startAccessibilityBus();
    }

    void TearDown() override {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(30000);
        }
        if (watcher.state() != QProcess::NotRunning) {
            watcher.kill();
            watcher.waitForFinished(10000);
        }
        if (a11yBus.state() != QProcess::NotRunning) {
            // The launcher's bus daemon is its child: the whole group goes,
            // or the daemon outlives the check (holding an inotify
            // instance, of which a user has few).
            ::kill(-pid_t(a11yBus.processId()), SIGKILL);
            a11yBus.waitForFinished(10000);
        }
        ChatCliFixture::TearDown();
    }

    // A folder in the home that the CLI trusts and has onboarded.
    QString makeProject(const QString& name = QStringLiteral("project")) {
        const QString project = home.file(name);
        QDir().mkpath(project);
        QJsonObject projects;
        projects.insert(project, QJsonObject{{"hasTrustDialogAccepted", true}, {"hasCompletedProjectOnboarding", true}});
        const QJsonObject state{{"hasCompletedOnboarding", true},
                                {"theme", "dark"},
                                {"customApiKeyResponses",
                                 QJsonObject{{"approved", QJsonArray{"sk-ant-offline-test"}}, {"rejected", QJsonArray{}}}},
                                {"projects", projects}};
        home.write(QStringLiteral(".claude.json"), QJsonDocument(state).toJson());
        return project;
    }

    // One turn with the pinned CLI in `project`, before the application
    // runs; the session it wrote (the mock answers with its next reply).
    std::optional<ClaudeSessionID> converse(const QString& project, const QString& prompt) {
        auto chat = makeChat(project);
        chat->send(prompt);
        const bool done = test::waitFor([&] { return idleOrFailed(*chat); }, 120000);
        EXPECT_TRUE(done && chat->state().is<ClaudeChat::State::Idle>()) << texts(*chat).toStdString();
        const ClaudeSessionID id = chat->sessionID();
        chat->stop();
        return done ? std::optional(id) : std::nullopt;
    }

    // Installs and starts the project's space app with a chat pane on
    // `session` (a new chat without one), and waits for its window.
    void startApp(const QString& project, const std::optional<ClaudeSessionID>& session = std::nullopt) {
        const QString wrapper = writeWrapper();
        ASSERT_TRUE(Shared::defaults().setValue("claudeCommand", ShellQuote::quoted(wrapper)).ok());
        // The hooks question was answered before: no.
        ASSERT_TRUE(Shared::defaults().setValue(HookConsent::kConsentKey, HookConsent::kDeclined).ok());
        const QString id = session ? session->key() : QUuid::createUuid().toString(QUuid::WithoutBraces);
        SessionStore::save({QStringLiteral("chat:") + id}, std::nullopt, project);
        QProcessEnvironment environment = appEnvironment();
        const test::ProcessResult installed =
            test::run(QStringLiteral(KESTRO_BINARY), {"--install-space", project}, environment, 120000);
        ASSERT_EQ(installed.exitCode, 0) << installed.err.constData();
        identifier = SpaceApps::bundleIdentifier(project);
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.setStandardOutputFile(QProcess::nullDevice());
        app.start(QString::fromUtf8(installed.out).trimmed() + QStringLiteral("/Contents/MacOS/Kestro"), {});
        ASSERT_TRUE(app.waitForStarted(30000));
        ASSERT_TRUE(test::waitFor([&] { return !(window = windowOf(identifier)).isEmpty(); }, 120000))
            << "no window for " << identifier.toStdString();
        ASSERT_TRUE(test::waitFor([&] { return Bus::property(identifier, "Folder").toString() == project; }, 120000));
        run("xdotool", {"windowsize", window, "1400", "900"});
        run("xdotool", {"windowmove", window, "0", "0"});
        run("xdotool", {"windowactivate", "--sync", window});
    }

    // The centre of the first control with `role` and `name` ("~" before a
    // part of the name), as a11y.py finds it.
    std::optional<QPoint> find(const QString& role, const QString& name, const QString& program = {}) {
        const test::ProcessResult found = a11y({"find", program.isEmpty() ? appName() : program, role, name});
        const QList<QByteArray> xy = found.out.trimmed().split(' ');
        if (found.exitCode != 0 || xy.size() != 2)
            return std::nullopt;
        return QPoint(xy[0].toInt(), xy[1].toInt());
    }
    // The place on the screen of the first control with `role` ("*" for
    // any) and exactly `name`, as the tree lists it; a control of no size
    // (hidden, such as a card's folded line) has no place.
    std::optional<QRect> rectOf(const QString& role, const QString& name, const QString& program = {}) {
        static const QRegularExpression line(QStringLiteral("^\\s*(.+?) \\[(.*)\\] (\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)"));
        for (const QString& row : tree(program).split(u'\n')) {
            const QRegularExpressionMatch m = line.match(row);
            if (m.hasMatch() && (role == u"*" || m.captured(1) == role) && m.captured(2) == name
                && m.captured(3) != u"0" && m.captured(4) != u"0")
                return QRect(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        }
        return std::nullopt;
    }
    bool waitForControl(const QString& role, const QString& name, int timeoutMs = 60000, const QString& program = {}) {
        return test::waitFor([&] { return find(role, name, program).has_value(); }, timeoutMs);
    }
    // Clicks the control once it shows: the tree can be short of it for a
    // moment while the window builds views.
    void clickOn(const QString& role, const QString& name) {
        std::optional<QPoint> at;
        test::waitFor([&] { return (at = find(role, name)).has_value(); }, 60000);
        ASSERT_TRUE(at) << name.toStdString() << "\n" << tree().toStdString();
        click(*at);
    }
    // The whole text of a control.
    QString controlText(const QString& role, const QString& name, const QString& program = {}) {
        return QString::fromUtf8(a11y({"text", program.isEmpty() ? appName() : program, role, name}).out).chopped(1);
    }
    // The accessibility tree, one control a line (for failure messages).
    QString tree(const QString& program = {}) {
        return QString::fromUtf8(a11y({"tree", program.isEmpty() ? appName() : program}).out);
    }

    // Follows the name of the first control with `role` and `name` for
    // `seconds` (watch-name.py), for a state that lasts only a moment, such
    // as a button's "Copied": one poll through a11y.py may take longer than
    // that state on a loaded machine. False when there is no such control.
    bool watchName(const QString& role, const QString& name, int seconds = 20, const QString& program = {}) {
        watcher.kill();
        watcher.waitForFinished(10000);
        watched.clear();
        watcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        watcher.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral(KESTRO_CHATAPP_DIR "/watch-name.py"), a11yTool,
                       program.isEmpty() ? appName() : program, role, name, QString::number(seconds)});
        return watcher.waitForStarted(30000) &&
               test::waitFor([&] { return watcher.canReadLine() || watcher.state() == QProcess::NotRunning; }, 60000) &&
               watcher.readLine().trimmed() == "ready";
    }
    // The names the watched control took so far, the first being its name
    // when the watch began, each with the milliseconds since then.
    QList<std::pair<int, QString>> watchedNames() {
        watcher.waitForReadyRead(0);
        while (watcher.canReadLine()) {
            const QString line = QString::fromUtf8(watcher.readLine()).chopped(1);
            const qsizetype space = line.indexOf(u' ');
            watched.append({line.left(space).toInt(), line.mid(space + 1)});
        }
        return watched;
    }

    void click(QPoint at) {
        run("xdotool", {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    }
    void drag(QPoint from, QPoint to) {
        run("xdotool", {"mousemove", "--sync", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
        run("xdotool", {"mousemove", "--sync", QString::number((from.x() + to.x()) / 2), QString::number(from.y())});
        run("xdotool", {"mousemove", "--sync", QString::number(to.x()), QString::number(to.y()), "mouseup", "1"});
    }
    void key(const QString& keys) { run("xdotool", {"key", "--clearmodifiers", keys}); }
    void type(const QString& text) { run("xdotool", {"type", "--delay", "20", text}); }
    QString clipboard() { return QString::fromUtf8(run("xclip", {"-o", "-selection", "clipboard"}).out); }

    // The whole screen as a person sees it, into the test's output folder
    // (KESTRO_SCREENSHOTS, else the temporary folder); the file's path.
    QString screenshot(const QString& name) {
        const QString folder = qEnvironmentVariableIsSet("KESTRO_SCREENSHOTS") ? qEnvironmentVariable("KESTRO_SCREENSHOTS")
                                                                                : QDir::tempPath();
        const QString file = QDir(folder).filePath(name);
        run("import", {"-window", "root", file});
        return file;
    }

    // The environment of the programs the check starts: the test's own
    // (its temporary home and XDG folders) with accessibility on.
    QProcessEnvironment appEnvironment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", home.path());
        environment.insert("QT_ACCESSIBILITY", "1");
        environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        environment.remove("QT_QPA_PLATFORM");
        environment.insert("KESTRO_TEST_GUARD_CLOCK", home.file(QStringLiteral("guard-clock")));
        for (auto it = extraEnvironment.cbegin(); it != extraEnvironment.cend(); ++it)
            environment.insert(it.key(), it.value());
        return environment;
    }

    // Moves the permission guard's clock on by the guard's time: a key
    // pressed afterwards answers the request on show, one pressed before
    // does not. The clock stands still otherwise.
    void passPermissionGuard() {
        guardTime += ChatDraft::permissionGuardMs;
        QSaveFile clock(home.file(QStringLiteral("guard-clock")));
        ASSERT_TRUE(clock.open(QIODevice::WriteOnly));
        clock.write(QByteArray::number(guardTime));
        ASSERT_TRUE(clock.commit());
    }
    qint64 guardTime = 0;

    // Set before startApp: more variables for the application (a private
    // audio server, say).
    QHash<QString, QString> extraEnvironment;

    test::ProcessResult run(const QString& program, const QStringList& arguments, int timeoutMs = 60000) const {
        return test::run(program, arguments, QProcessEnvironment::systemEnvironment(), timeoutMs);
    }

    QString identifier;
    QString window;
    QProcess app;
    QString a11yTool;

private:
    // The space app's name as the accessibility tree lists it.
    QString appName() const { return QStringLiteral("Kestro"); }

    test::ProcessResult a11y(const QStringList& arguments) const {
        return test::run(QStringLiteral("/usr/bin/python3"), QStringList{a11yTool + QStringLiteral("/a11y.py")} + arguments,
                         QProcessEnvironment::systemEnvironment(), 60000);
    }

    void startAccessibilityBus() {
        a11yBus.setProcessChannelMode(QProcess::MergedChannels);
        a11yBus.setStandardOutputFile(QProcess::nullDevice());
        // A process group of its own, which TearDown ends whole.
        a11yBus.setChildProcessModifier([] { ::setpgid(0, 0); });
        a11yBus.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {"--launch-immediately"});
        a11yBus.waitForStarted(10000);
        test::waitFor([] { return false; }, 500);
    }

    // A script that runs the pinned CLI against the mock.
    QString writeWrapper() {
        const QString wrapper = home.write(
            QStringLiteral("stubs/claude"),
            "#!/bin/sh\n"
            "export ANTHROPIC_BASE_URL=http://127.0.0.1:" + QByteArray::number(port) + "\n"
            "export ANTHROPIC_API_KEY=sk-ant-offline-test\n"
            "export CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 DISABLE_AUTOUPDATER=1 DISABLE_TELEMETRY=1\n"
            "export DISABLE_ERROR_REPORTING=1\n"
            "exec " + ShellQuote::quoted(cli).toUtf8() + " \"$@\"\n");
        QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return wrapper;
    }

    static QString windowOf(const QString& identifier) {
        const test::ProcessResult found = test::run(
            "xdotool", {"search", "--onlyvisible", "--classname", "^" + QRegularExpression::escape(identifier) + "$"});
        for (const QByteArray& id : found.out.split('\n')) {
            if (id.trimmed().isEmpty())
                continue;
            const test::ProcessResult geometry = test::run("xdotool", {"getwindowgeometry", "--shell", id.trimmed()});
            for (const QByteArray& line : geometry.out.split('\n'))
                if (line.startsWith("WIDTH=") && line.mid(6).toInt() > 400)
                    return QString::fromLatin1(id.trimmed());
        }
        return {};
    }

    QProcess a11yBus;
    QProcess watcher;
    QList<std::pair<int, QString>> watched;
};

} // namespace kestro
