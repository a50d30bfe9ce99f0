#include "console/PanelSnapshot.h"
#include "console/TerminalStore.h"
#include "spaces/SessionStore.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

using namespace kestro;

// A running space app told to end by SIGTERM (a logout, a `kill`) writes its
// session and console layout and exits normally.
TEST(SpaceApp, TerminationSignalWritesSessionAndLayoutBeforeExit) {
    test::TempHome home;
    const QString folder = home.file("Projects/quit");
    QDir().mkpath(folder);
    const QString file = home.write("Projects/quit/a.txt", "text\n");
    SessionStore::save({"file:" + file}, QStringLiteral("file:") + file, folder);

    const auto installed = test::run(QStringLiteral(KESTRO_BINARY), {"--install-space", folder});
    ASSERT_EQ(installed.exitCode, 0) << installed.err.constData();
    const QString bundle = QString::fromUtf8(installed.out).trimmed();
    const QString executable = bundle + "/Contents/MacOS/Kestro";
    ASSERT_TRUE(QFile::exists(executable));
    ASSERT_FALSE(QFile::exists(TerminalStore::file(folder)));

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_LOGGING_RULES", "com.quillmoor.kestro.App.debug=true");
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::SeparateChannels);
    app.start(executable, {});
    ASSERT_TRUE(app.waitForStarted(30000));
    QByteArray err;
    ASSERT_TRUE(test::waitFor([&] {
        err += app.readAllStandardError();
        return err.contains("termination signals save the workspace") || app.state() == QProcess::NotRunning;
    }, 60000)) << err.constData();
    ASSERT_EQ(app.state(), QProcess::Running) << err.constData();

    // Forget what start-up wrote, so what follows is the signal's doing.
    SessionStore::save({}, std::nullopt, folder);
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(60000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_EQ(SessionStore::load(folder).tabs, QStringList({"file:" + file}));
    EXPECT_TRUE(QFile::exists(TerminalStore::file(folder)));
}

// A program in a pane that ignores the hang-up (a dev server, a nohup'd
// build) ends with the application, before the application has exited.
TEST(SpaceApp, QuittingEndsJobsInPanesThatIgnoreTheHangup) {
    test::TempHome home;
    const QString folder = home.file("Projects/server");
    QDir().mkpath(folder);
    // The pane's shell starts such a job, notes its id and waits; the shell
    // itself goes with the hang-up.
    const QString jobFile = home.file("job.pid");
    const QString shell = home.write("shell.sh", "#!/bin/sh\nsh -c 'trap \"\" HUP; while :; do sleep 0.05; done' &\n"
                                                 "echo $! > '" + jobFile.toUtf8() + ".new'\nmv '" + jobFile.toUtf8() +
                                                 ".new' '" + jobFile.toUtf8() + "'\nwait\n");
    QFile::setPermissions(shell, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    PanelSnapshot layout;
    layout.isVisible = true;
    GroupSnapshot tab;
    PaneSnapshot pane;
    pane.directory = folder;
    tab.panes.append(pane);
    layout.groups.append(tab);
    TerminalStore::save(layout, folder);

    const auto installed = test::run(QStringLiteral(KESTRO_BINARY), {"--install-space", folder});
    ASSERT_EQ(installed.exitCode, 0) << installed.err.constData();
    const QString executable = QString::fromUtf8(installed.out).trimmed() + "/Contents/MacOS/Kestro";

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SHELL", shell);
    env.insert("QT_LOGGING_RULES", "com.quillmoor.kestro.App.debug=true");
    app.setProcessEnvironment(env);
    app.start(executable, {});
    ASSERT_TRUE(app.waitForStarted(30000));
    // The shell can start before the application takes the signal over.
    QByteArray err;
    ASSERT_TRUE(test::waitFor([&] {
        err += app.readAllStandardError();
        return (QFile::exists(jobFile) && err.contains("termination signals save the workspace")) ||
               app.state() == QProcess::NotRunning;
    }, 60000)) << err.constData();
    ASSERT_EQ(app.state(), QProcess::Running) << err.constData();
    QFile file(jobFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t job = pid_t(file.readAll().trimmed().toInt());
    ASSERT_GT(job, 0);
    ASSERT_FALSE(test::hasEnded(job));

    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(60000));
    EXPECT_EQ(app.exitCode(), 0);
    const bool ended = test::hasEnded(job);
    EXPECT_TRUE(ended) << "the job outlived the application";
    if (!ended)
        ::kill(job, SIGKILL);
}
