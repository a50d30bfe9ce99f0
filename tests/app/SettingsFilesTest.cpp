// A FIFO (or another file that is not a regular one) where a settings,
// layout or configuration file belongs is refused at once: opening it to
// read would wait for a writer that never comes, and hang the window.
#include "attention/ClaudeAttention.h"
#include "attention/StatusLineTap.h"
#include "attention/UsageReader.h"
#include "browser/BrowserBridge.h"
#include "browser/BrowserControl.h"
#include "chat/engine/ChatProtocol.h"
#include "chat/engine/ChatTranscript.h"
#include "console/TerminalStore.h"
#include "menubar/LoginItem.h"
#include "platform/ClaudeSessionID.h"
#include "platform/Defaults.h"
#include "platform/InstanceLock.h"
#include "platform/LinkToken.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "shared/ProjectsSnapshot.h"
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

    // What a start reads before its window shows (the link token, the
    // instance lock, the panes' scripts), what the tray menu reads as it
    // opens (the login item) and what the widget reads to draw.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.file(QStringLiteral("run"))));
    ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("run"))));
    EXPECT_TRUE(test::returnsWithAFifoAt(Paths::runtimeFolder() + QStringLiteral("/links/token"),
                                         [] { EXPECT_FALSE(LinkToken::value()); }))
        << "the link token";
    const InstanceLock lock(InstanceLock::keyFor(home.path(), QStringLiteral("com.example.fifo")));
    EXPECT_TRUE(test::returnsWithAFifoAt(lock.path(), [&] { EXPECT_EQ(lock.holder(), QString()); }))
        << "the instance lock";
    const QString bin = home.file(QStringLiteral("support/bin"));
    const QString zsh = home.file(QStringLiteral("support/zsh"));
    for (const QString& path : {bin + QStringLiteral("/kestro-browser"), zsh + QStringLiteral("/.zshrc")}) {
        EXPECT_TRUE(test::returnsWithAFifoAt(path, [&] { BrowserBridge::install(bin, zsh); })) << path.toStdString();
        EXPECT_TRUE(QFileInfo(path).isFile()) << "put back in its place: " << path.toStdString();
    }
    const QString entry = home.file(QStringLiteral(".config/autostart/com.example.fifo.desktop"));
    EXPECT_TRUE(test::returnsWithAFifoAt(entry, [&] { EXPECT_EQ(LoginItem::status(entry), LoginItemStatus::NotFound); }))
        << "the login item";
    const QString snapshot = home.file(QStringLiteral("group/snapshot.json"));
    EXPECT_TRUE(test::returnsWithAFifoAt(snapshot, [&] { EXPECT_FALSE(ProjectsSnapshot::load(snapshot)); }))
        << "the widget's snapshot";
}
