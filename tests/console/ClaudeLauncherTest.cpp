#include "console/ClaudeLauncher.h"

#include "attention/ClaudeAttention.h"
#include "attention/Demo.h"
#include "attention/StatusLineTap.h"
#include "browser/BrowserControl.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/ShellQuote.h"
#include "spaces/Shared.h"
#include "support/TestSupport.h"
#include "ConsoleTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace kestro {
namespace {

const ClaudeSessionID kSession = *ClaudeSessionID::parse(QStringLiteral("9B2E4C71-0D3A-4F6E-8A15-7C9D2B3E4F50"));
const QString kId = QStringLiteral("9b2e4c71-0d3a-4f6e-8a15-7c9d2b3e4f50");

TEST(ClaudeLauncher, BaseCommandIsTheTrimmedSettingOrTheDefault) {
    EXPECT_EQ(ClaudeLauncher::defaultBaseCommand, u"claude --chrome");
    const std::pair<std::optional<QString>, QString> cases[] = {
        {std::nullopt, QStringLiteral("claude --chrome")},
        {QStringLiteral(""), QStringLiteral("claude --chrome")},
        {QStringLiteral(" \t\u00a0 "), QStringLiteral("claude --chrome")},
        {QStringLiteral("claude"), QStringLiteral("claude")},
        {QStringLiteral("\t claude --dangerously-skip-permissions  "), QStringLiteral("claude --dangerously-skip-permissions")},
        // Line ends are not blanks.
        {QStringLiteral("claude\n"), QStringLiteral("claude\n")},
    };
    for (const auto& [setting, expected] : cases)
        EXPECT_EQ(ClaudeLauncher::baseCommand(setting), expected) << setting.value_or("<none>").toStdString();
}

TEST(ClaudeLauncher, ReadsTheSettingFromTheSharedSuiteFirst) {
    test::TempHome home;
    EXPECT_EQ(ClaudeLauncher::baseCommand(), u"claude --chrome");
    EXPECT_TRUE(Defaults::standard().setValue("claudeCommand", "claude --own").ok());
    EXPECT_EQ(ClaudeLauncher::baseCommand(), u"claude --own");
    EXPECT_TRUE(Shared::defaults().setValue("claudeCommand", " claude --dangerously-skip-permissions\t").ok());
    EXPECT_EQ(ClaudeLauncher::baseCommand(), u"claude --dangerously-skip-permissions");
}

struct Parts {
    std::optional<QString> setting;
    bool demo = false;
    QString statusLine;
    QString mcp;
    QString expected;
};

TEST(ClaudeLauncher, AssemblesThePartsInOrder) {
    test::TempHome home;
    const Parts cases[] = {
        {std::nullopt, false, " --settings '/s/x.json'", " '--mcp-config' '/s/mcp.json'",
         "claude --chrome --settings '/s/x.json' '--mcp-config' '/s/mcp.json' --session-id " + kId},
        {std::nullopt, false, "", "", "claude --chrome --session-id " + kId},
        {QStringLiteral("claude"), true, " --settings '/never'", "",
         "claude --settings '{\"remoteControlAtStartup\":false}' --session-id " + kId},
        {QStringLiteral("claude --settings /mine.json"), true, " --settings '/never'", " '--mcp-config' '/m'",
         "claude --settings /mine.json '--mcp-config' '/m' --session-id " + kId},
        {QStringLiteral("  my-agent --x "), false, "", " '--mcp-config' '/m'",
         "my-agent --x '--mcp-config' '/m' --session-id " + kId},
    };
    for (const Parts& c : cases) {
        int hooksAsked = 0;
        QStringList statusAskedFor;
        ClaudeLauncher::Sources sources{
            [&] { return c.setting; },
            [&] { return c.demo; },
            [&](const QString& base) {
                statusAskedFor.append(base);
                return c.statusLine;
            },
            [&] { return c.mcp; },
            [&] { ++hooksAsked; },
        };
        EXPECT_EQ(ClaudeLauncher::command(kSession, sources), c.expected);
        EXPECT_EQ(hooksAsked, 1);
        // Demo mode never asks for the status line; otherwise it is asked about the base command.
        EXPECT_EQ(statusAskedFor, c.demo ? QStringList() : QStringList{ClaudeLauncher::baseCommand(c.setting)});
    }
}

TEST(ClaudeLauncher, ResumesOnlyASessionWhoseTranscriptLiesOneFolderDown) {
    test::TempHome home;
    const ClaudeLauncher::Sources plain{[] { return std::optional<QString>(); }, [] { return false; },
                                        [](const QString&) { return QString(); }, [] { return QString(); }, [] {}};
    const QString fresh = "claude --chrome --session-id " + kId;
    const QString resumed = "claude --chrome --resume " + kId;

    EXPECT_FALSE(ClaudeLauncher::hasTranscript(kSession));
    EXPECT_EQ(ClaudeLauncher::command(kSession, plain), fresh);

    home.write(".claude/projects/-home-u-p/deeper/" + kId + ".jsonl", "{}\n");
    home.write(".claude/projects/-home-u-p/" + kId.toUpper() + ".jsonl", "{}\n");
    home.write(".claude/projects/" + kId + ".jsonl", "{}\n");
    EXPECT_EQ(ClaudeLauncher::command(kSession, plain), fresh);

    home.write(".claude/projects/.hidden-project/" + kId + ".jsonl", "{}\n");
    EXPECT_TRUE(ClaudeLauncher::hasTranscript(kSession));
    EXPECT_EQ(ClaudeLauncher::command(kSession, plain), resumed);
}

TEST(ShellQuote, TheShellReadsBackEveryText) {
    const QString texts[] = {"plain", "with space", "o'neil", "''", "$HOME `id` \\n \"q\"", "line\nbreak", ""};
    for (const QString& text : texts) {
        const test::ProcessResult r =
            test::run("/bin/sh", {"-c", "printf '%s' " + ShellQuote::quoted(text)});
        EXPECT_EQ(QString::fromUtf8(r.out), text);
    }
    EXPECT_EQ(ShellQuote::quoted("o'neil"), u"'o'\\''neil'");
}

// The status-line settings part as the application supplies it.
TEST(StatusLineTap, GivesTheFlagOnlyForClaudeWithAUserStatusLine) {
    test::TempHome home;
    test::EnvironmentGuard guard{{"XDG_DATA_HOME", QFile::encodeName(home.file("o'neil"))}};
    EXPECT_EQ(StatusLineTap::flag("claude"), QString());
    EXPECT_FALSE(QFile::exists(StatusLineTap::settingsFile()));

    home.write(".claude/settings.json", R"({"statusLine":{"command":"~/bin/line","padding":2}})");
    const QString flag = " --settings " + ShellQuote::quoted(StatusLineTap::settingsFile());
    EXPECT_TRUE(flag.contains("'\\''"));
    const std::pair<QString, QString> cases[] = {
        {"claude", flag},
        {"claude --chrome", flag},
        {"/opt/tools/claude --chrome", flag},
        {"claude-beta", ""},
        {"Claude", ""},
        {"npx claude", ""},
        {"claude --settings /mine.json", ""},
        {"", ""},
    };
    for (const auto& [command, expected] : cases)
        EXPECT_EQ(StatusLineTap::flag(command), expected) << command.toStdString();

    QFile written(StatusLineTap::settingsFile());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QJsonObject line = QJsonDocument::fromJson(written.readAll()).object().value("statusLine").toObject();
    EXPECT_EQ(line.value("command").toString(), ShellQuote::quoted(StatusLineTap::support() + "/bin/kestro-statusline"));
    EXPECT_EQ(line.value("type").toString(), u"command");
    EXPECT_EQ(line.value("padding").toInt(), 2);
}

TEST(BrowserControl, NamesNoServerOutsideAnApplicationBundle) {
    test::TempHome home;
    EXPECT_TRUE(BrowserControl::mcpConfigFlags().isEmpty());
    EXPECT_EQ(BrowserControl::mcpConfigArgument(), QString());
    const QJsonObject server = QJsonDocument::fromJson(BrowserControl::configJSON("/opt/K.app/Contents/MacOS/Kestro"))
                                   .object()
                                   .value("mcpServers")
                                   .toObject()
                                   .value("kestro")
                                   .toObject();
    EXPECT_EQ(server.value("command").toString(), u"/opt/K.app/Contents/MacOS/Kestro");
    EXPECT_EQ(server.value("type").toString(), u"stdio");
    EXPECT_EQ(server.value("args").toArray().first().toString(), u"--mcp");
}

TEST(Demo, IsOnForATruthyVariableOrArgumentOrAListedFolder) {
    const struct {
        QString environment;
        std::optional<QString> argument;
        std::optional<QString> folder;
        QStringList listed;
        bool expected;
    } cases[] = {
        {"1", {}, {}, {}, true},
        {"YES", {}, {}, {}, true},
        {"On", {}, {}, {}, true},
        {"y", {}, {}, {}, false},
        {"enabled", {}, {}, {}, false},
        {"", QStringLiteral("true"), {}, {}, true},
        {"", QStringLiteral("0"), {}, {}, false},
        {"", {}, QStringLiteral("/p/demo/"), {"/p/other", "/p/x/../demo"}, true},
        {"", {}, QStringLiteral("/p/demo"), {"/p/other"}, false},
        {"", {}, {}, {"/p/demo"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Demo::resolve(c.environment, c.argument, c.folder, c.listed), c.expected)
            << c.environment.toStdString() << " " << c.argument.value_or("-").toStdString() << " "
            << c.folder.value_or("-").toStdString();
}

TEST(ClaudeAttention, ClearRemovesOnlyThePanesOwnFile) {
    test::TempHome home;
    const QString mark = ClaudeAttention::directory() + "/" + kId;
    const QString outside = Paths::supportFolder() + "/keep";
    home.write(mark.mid(home.path().size() + 1), "/project\n{}");
    home.write(outside.mid(home.path().size() + 1), "x");
    ClaudeAttention::clear("../keep");
    ClaudeAttention::clear(kId);
    ClaudeAttention::clear(kId); // a missing file is fine
    EXPECT_FALSE(QFile::exists(mark));
    EXPECT_TRUE(QFile::exists(outside));
}

} // namespace
} // namespace kestro
