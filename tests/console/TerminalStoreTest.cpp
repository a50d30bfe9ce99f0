#include "console/TerminalStore.h"

#include "platform/ProcessInspector.h"

#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kestro::test {
namespace {

TEST(TerminalStoreName, IsThePercentEncodedPath) {
    EXPECT_EQ(TerminalStore::fileName(QStringLiteral("/Users/me/code/web-app")),
              QStringLiteral("%2FUsers%2Fme%2Fcode%2Fweb%2Dapp.json"));
    EXPECT_EQ(TerminalStore::fileName(QStringLiteral("/Users/me/code/./x/../web-app/")),
              QStringLiteral("%2FUsers%2Fme%2Fcode%2Fweb%2Dapp.json"));
    EXPECT_EQ(TerminalStore::fileName(QStringLiteral("/home/zoë/a b_c.d")),
              QStringLiteral("%2Fhome%2Fzoë%2Fa%20b%5Fc%2Ed.json"));
    EXPECT_EQ(TerminalStore::fileName(QStringLiteral("/tmp/€")), QStringLiteral("%2Ftmp%2F%E2%82%AC.json"));
    EXPECT_EQ(TerminalStore::file(QStringLiteral("/p")), Paths::terminalLayoutFolder() + QStringLiteral("/%2Fp.json"));
}

TEST(TerminalStoreName, LongPathsThatShareTheirEndGetTheirOwnFiles) {
    const QString end = QStringLiteral("/deep").repeated(40); // 280 encoded characters
    const QString one = TerminalStore::fileName(QStringLiteral("/one") + end);
    const QString two = TerminalStore::fileName(QStringLiteral("/two") + end);
    EXPECT_NE(one, two);
    EXPECT_LE(one.toUtf8().size(), 255);
    EXPECT_TRUE(one.endsWith(QStringLiteral("%2Fdeep.json")));
    EXPECT_EQ(one, TerminalStore::fileName(QStringLiteral("/one") + end)) << "the name is stable";

    // A path of exactly 200 encoded characters keeps the plain name, and no
    // longer path can take it.
    const QString exact = QStringLiteral("/") + QStringLiteral("a").repeated(197);
    EXPECT_EQ(TerminalStore::fileName(exact), QString(QStringLiteral("%2F") + QStringLiteral("a").repeated(197) +
                                                      QStringLiteral(".json")));
    EXPECT_NE(TerminalStore::fileName(QStringLiteral("/x") + exact), TerminalStore::fileName(exact));
}

TEST(TerminalStoreName, StaysWithinTheByteLimit) {
    const QString wide = QStringLiteral("/") + QString(150, QChar(0x6587)); // 150 characters of 3 bytes
    const QString name = TerminalStore::fileName(wide);
    EXPECT_LE(name.toUtf8().size(), 255);
    EXPECT_TRUE(name.endsWith(QString(10, QChar(0x6587)) + QStringLiteral(".json")));
    EXPECT_NE(name, TerminalStore::fileName(QStringLiteral("/x") + wide));
}

PanelSnapshot sampleLayout() {
    PanelSnapshot layout;
    layout.isVisible = true;
    layout.editorFraction = 0.3;
    GroupSnapshot tab;
    PaneSnapshot shell;
    shell.directory = QStringLiteral("/tmp");
    shell.scrollback = QStringLiteral("$ ls\nsecret output");
    tab.panes.append(shell);
    layout.groups.append(tab);
    return layout;
}

TEST(TerminalStoreFile, IsPrivateAndReadsBack) {
    TempHome home;
    const QString project = home.file(QStringLiteral("project"));
    EXPECT_FALSE(TerminalStore::load(project));
    TerminalStore::save(sampleLayout(), project);

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(TerminalStore::file(project)).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(Paths::terminalLayoutFolder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const auto loaded = TerminalStore::load(project);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, sampleLayout());
}

TEST(TerminalStoreFile, AFaultyFileGivesNoLayout) {
    TempHome home;
    const QString project = home.file(QStringLiteral("project"));
    for (const QByteArray& bad : {QByteArray("{"), QByteArray("[]"),
                                  QByteArray(R"({"isVisible":true,"editorFraction":0.5,"activeGroupIndex":0,)"
                                             R"("groups":[{"focusedIndex":0,"panes":[{"kind":"Shell","directory":"/"}]}]})")}) {
        Paths::ensureFolder(Paths::terminalLayoutFolder(), 0700);
        QFile file(TerminalStore::file(project));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bad);
        file.close();
        EXPECT_FALSE(TerminalStore::load(project)) << bad.toStdString();
    }
}

TEST(TerminalCapture, SavesAClaudePaneOnlyWhileItsAgentRuns) {
    TempHome home;
    const QString folder = home.file(QStringLiteral("work"));
    QDir().mkpath(folder);
    const ClaudeSessionID session = ClaudeSessionID::make();
    const auto text = [] { return QStringLiteral("prompt$ "); };

    QProcess shell;
    shell.setWorkingDirectory(folder);
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 30 & wait")});
    ASSERT_TRUE(shell.waitForStarted());
    const pid_t pid = static_cast<pid_t>(shell.processId());
    ASSERT_TRUE(waitFor([&] { return !ProcessInspector::childNames(pid).isEmpty(); }, 10000));

    PaneSnapshot running = TerminalStore::captureTerminal(PaneKind::claude, session, pid, QStringLiteral("/"), text);
    EXPECT_EQ(running.kind, PaneKind::claude);
    EXPECT_EQ(running.claudeSessionID, session);
    EXPECT_EQ(running.directory, folder);
    EXPECT_FALSE(running.scrollback);

    PaneSnapshot plain = TerminalStore::captureTerminal(PaneKind::shell, std::nullopt, pid, QStringLiteral("/"), text);
    EXPECT_EQ(plain.kind, PaneKind::shell);
    EXPECT_EQ(plain.scrollback, QStringLiteral("prompt$ "));
    EXPECT_EQ(plain.directory, folder);

    shell.kill();
    shell.waitForFinished();

    PaneSnapshot ended = TerminalStore::captureTerminal(PaneKind::claude, session, 0, folder, text);
    EXPECT_EQ(ended.kind, PaneKind::shell);
    EXPECT_FALSE(ended.claudeSessionID);
    EXPECT_EQ(ended.directory, folder);
    EXPECT_EQ(ended.scrollback, QStringLiteral("prompt$ "));
}

} // namespace
} // namespace kestro::test
