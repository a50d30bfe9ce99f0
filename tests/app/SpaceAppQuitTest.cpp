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
