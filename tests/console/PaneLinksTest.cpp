#include "browser/BrowserBridge.h"
#include "console/TerminalSession.h"
#include "platform/Bus.h"
#include "platform/InstanceService.h"
#include "support/TestSupport.h"
#include "RealShell.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace kestro {
namespace {

using namespace test;

// A desktop whose default web browser is a registered stand-in that notes
// what it is given, and an application on the session bus that notes the
// links it is handed. Each pane runs the user's login shell, whose login
// file puts a folder of their own on PATH after the system's profile has set
// PATH anew.
class PaneLinks : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        shell = QStandardPaths::findExecutable(QString::fromLatin1(GetParam()));
        if (shell.isEmpty())
            GTEST_SKIP() << GetParam() << " is not installed";
        if (!Bus::isAvailable())
            GTEST_SKIP() << "no session bus";
        if (!QFile::exists(QStringLiteral("/usr/bin/xdg-open")))
            GTEST_SKIP() << "xdg-open is not installed";
        guard.set("SHELL", QFile::encodeName(shell));
        // The desktop's opener asks for the registered handler only on a
        // display (it never connects to it).
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            guard.set("DISPLAY", ":76");
        for (const char* name : {"BROWSER", "KESTRO_OPEN", "ENV", "ZDOTDIR", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                                 "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
            guard.unset(name);

        const QString browser = home.file("stand-in/browser");
        writeScript(browser, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$HOME/browser-opened\"\n");
        home.write(".local/share/applications/stand-in-browser.desktop",
                   "[Desktop Entry]\nType=Application\nName=Stand-in Browser\nExec=" + QFile::encodeName(browser)
                       + " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;\n");
        home.write(".config/mimeapps.list", "[Default Applications]\n"
                                            "x-scheme-handler/http=stand-in-browser.desktop\n"
                                            "x-scheme-handler/https=stand-in-browser.desktop\n");

        service = std::make_unique<InstanceService>(bundle, home.path());
        ASSERT_TRUE(service->claim());
        QObject::connect(service.get(), &InstanceService::openRequested, service.get(),
                         [this](const QStringList& urls) { handed += urls; });

        // The test program runs from no application bundle, so the bridge
        // names no application to hand links to; the login file names the
        // stand-in, as the environment of a project's own window would.
        const QByteArray login = "PATH=\"" + QFile::encodeName(home.file("mine")) + ":$PATH\"\nexport PATH\n"
                                 "KESTRO_BUNDLE_ID=" + bundle.toUtf8() + "\nexport KESTRO_BUNDLE_ID\n";
        home.write(".profile", login);
        home.write(".zprofile", login);
    }

    const QString bundle = QStringLiteral(KESTRO_BUNDLE_ID ".space.links76");
    TempHome home;
    EnvironmentGuard guard;
    QString shell;
    std::unique_ptr<InstanceService> service;
    QStringList handed;
};

TEST_P(PaneLinks, WebLinksOpenedInALoginPaneBecomeTabs) {
    // The desktop opener on its own reaches the registered browser.
    const auto direct = run(QStringLiteral("/usr/bin/xdg-open"), {QStringLiteral("http://127.0.0.1:9/direct")});
    EXPECT_EQ(direct.exitCode, 0) << direct.err.toStdString();
    ASSERT_TRUE(waitFor([&] { return readAll(home.file("browser-opened")) == "http://127.0.0.1:9/direct\n"; }, kShellWait));
    QFile::remove(home.file("browser-opened"));

    TerminalSession session(PaneKind::shell, home.path());
    ASSERT_TRUE(waitFor([&] { return session.terminal().processId() > 0 && !bufferText(session).trimmed().isEmpty(); },
                        kShellWait));
    const QString done = home.file("done");
    session.terminal().send(QStringLiteral("printf '%s\\n' \"$PATH\" > '") + home.file("path") +
                            QStringLiteral("'; xdg-open 'http://127.0.0.1:9/a?b=1'; r1=$?; "
                                           "open 'https://example.invalid/c'; echo \"$r1 $?\" > '") + done +
                            QStringLiteral("'\n"));
    ASSERT_TRUE(waitFor([&] { return readAll(done).endsWith('\n'); }, kShellWait)) << bufferText(session).toStdString();
    EXPECT_EQ(readAll(done), "0 0\n");
    EXPECT_EQ(handed, (QStringList{"http://127.0.0.1:9/a?b=1", "https://example.invalid/c"}));
    EXPECT_FALSE(QFile::exists(home.file("browser-opened"))) << readAll(home.file("browser-opened")).toStdString();

    // The bin folder comes first, once; the user's own entry from the login
    // file is there too.
    const QStringList path = QString::fromUtf8(readAll(home.file("path"))).trimmed().split(u':');
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(path.first(), BrowserBridge::bin());
    EXPECT_EQ(path.count(BrowserBridge::bin()), 1);
    EXPECT_TRUE(path.contains(home.file("mine"))) << path.join(u':').toStdString();

    session.terminal().terminate();
    EXPECT_TRUE(waitFor([&] { return session.terminal().processId() <= 0; }, kShellWait));
}

INSTANTIATE_TEST_SUITE_P(Shells, PaneLinks, ::testing::Values("bash", "zsh", "dash"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
} // namespace kestro
