// A FIFO (or another file that is not a regular one) where a settings,
// layout or configuration file belongs is refused at once: opening it to
// read would wait for a writer that never comes, and hang the window.
#include "attention/ClaudeAttention.h"
#include "attention/StatusLineTap.h"
#include "attention/UsageReader.h"
#include "browser/BrowserControl.h"
#include "chat/engine/ChatProtocol.h"
#include "chat/engine/ChatTranscript.h"
#include "console/TerminalStore.h"
#include "platform/ClaudeSessionID.h"
#include "platform/Defaults.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

using namespace kestro;

TEST(SettingsFiles, AFifoInTheirPlaceIsRefusedWithoutWaiting) {
    test::TempHome home;
    const QString project = home.file(QStringLiteral("project"));
    QDir().mkpath(project);

    Defaults& settings = Defaults::domain(QStringLiteral("com.example.fifo"));
    EXPECT_TRUE(test::returnsWithAFifoAt(settings.filePath(), [&] { EXPECT_FALSE(settings.value("key").isValid()); }))
        << "settings";
    EXPECT_TRUE(test::returnsWithAFifoAt(TerminalStore::file(project), [&] { EXPECT_FALSE(TerminalStore::load(project)); }))
        << "console layout";
    EXPECT_TRUE(test::returnsWithAFifoAt(BrowserControl::configFile(), [] { BrowserControl::mcpConfigFlags(QStringLiteral("/bin/sh")); }))
        << "browser tools' configuration";
    EXPECT_TRUE(test::returnsWithAFifoAt(project + QStringLiteral("/.claude/settings.local.json"), [&] {
        EXPECT_FALSE(ChatProtocol::effort(QStringLiteral("claude"), QUrl::fromLocalFile(project)));
    })) << "the agent's settings";
    EXPECT_TRUE(test::returnsWithAFifoAt(home.file(QStringLiteral("Info.plist")), [&] {
        EXPECT_FALSE(PropertyList::readFile(home.file(QStringLiteral("Info.plist"))));
    })) << "a property list";
}

// The same for what the application reads of the agent's files and its own
// support folder as a pane starts, at start-up and in the background.
TEST(SettingsFiles, AgentAndSupportFilesRefuseAFifoWithoutWaiting) {
    test::TempHome home;
    const QString userSettings = home.file(QStringLiteral(".claude/settings.json"));
    EXPECT_TRUE(test::returnsWithAFifoAt(ClaudeAttention::scriptFile(), [] { ClaudeAttention::writeScript(); }))
        << "the attention hook script";
    EXPECT_TRUE(test::returnsWithAFifoAt(userSettings, [] { EXPECT_EQ(StatusLineTap::flag(QStringLiteral("claude")), QString()); }))
        << "the user's agent settings";
    QFile::remove(userSettings);
    home.write(QStringLiteral(".claude/settings.json"), R"({"statusLine": {"type": "command", "command": "echo hi"}})");
    for (const QString& path : {StatusLineTap::settingsFile(), StatusLineTap::support() + QStringLiteral("/bin/kestro-statusline")})
        EXPECT_TRUE(test::returnsWithAFifoAt(path, [] { StatusLineTap::flag(QStringLiteral("claude")); })) << path.toStdString();

    const QString account = home.file(QStringLiteral(".claude.json"));
    const QString status = home.file(QStringLiteral("usage.json"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_TRUE(test::returnsWithAFifoAt(account, [&] { UsageReader::read(now, {}, account, status); })) << "the account file";
    QFile::remove(account);
    EXPECT_TRUE(test::returnsWithAFifoAt(status, [&] { UsageReader::read(now, {}, account, status); })) << "the status-line file";

    const ClaudeSessionID session = *ClaudeSessionID::parse(QStringLiteral("0e1f2a3b-4c5d-4e6f-8091-a2b3c4d5e6f7"));
    const QString transcript = home.file(QStringLiteral(".claude/projects/-p/") + session.key() + QStringLiteral(".jsonl"));
    EXPECT_TRUE(test::returnsWithAFifoAt(transcript, [&] { EXPECT_FALSE(ChatProtocol::loadTranscript(session)); }))
        << "a transcript";
    QFile::remove(transcript);
    home.write(QStringLiteral(".claude/projects/-p/") + session.key() + QStringLiteral(".jsonl"), "");
    home.write(QStringLiteral(".claude/projects/-p/") + session.key() + QStringLiteral("/subagents/agent-a.meta.json"),
               R"({"toolUseId": "toolu_1"})");
    EXPECT_TRUE(test::returnsWithAFifoAt(
        home.file(QStringLiteral(".claude/projects/-p/") + session.key() + QStringLiteral("/subagents/agent-a.jsonl")),
        [&] { ChatProtocol::loadTranscript(session); }))
        << "a subagent's transcript";
}
