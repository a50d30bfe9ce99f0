// Waiting agents reported by the real agent CLI through our hooks, run
// offline against the mock Messages API with a temporary home whose Claude
// settings hold the hooks installHooks wrote.
#include "attention/ClaudeAttention.h"
#include "attention/ClaudePaneSupport.h"
#include "attention/HookSettings.h"
#include "chat/ChatCliFixture.h"
#include "support/OfflineClaude.h"
#include "console/TerminalSession.h"
#include "vt/Terminal.h"
#include "vt/TerminalScreen.h"
#include "spaces/Shared.h"

#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>

#include <iostream>

namespace kestro {
namespace {

class AttentionCli : public ChatCliFixture {
protected:
    void SetUp() override {
        ChatCliFixture::SetUp();
        if (IsSkipped())
            return;
        // A user who is not new gets the hooks without being asked.
        Shared::adoptNewUserDefaults({{QStringLiteral("spaces"), QVariantList()}});
        ClaudeAttention::Environment env = ClaudeAttention::Environment::live();
        env.demoActive = [] { return false; };
        tracker = std::make_unique<ClaudeAttention>(env);
        ASSERT_TRUE(tracker->hooksEnabled());
        ASSERT_TRUE(HookSettings::isInstalled(HookSettings::settingsFile()));
    }

    std::optional<ClaudeAttention::Item> itemFor(const QString& pane) const {
        for (const ClaudeAttention::Item& item : tracker->items())
            if (item.id == pane)
                return item;
        return std::nullopt;
    }
    QString fileFor(const QString& pane) const { return ClaudeAttention::directory() + u'/' + pane; }

    std::unique_ptr<ClaudeAttention> tracker;
};

TEST_F(AttentionCli, AChatQuestionIsListedWhileItWaitsAndGoesWithTheAnswer) {
    const QJsonObject question{
        {"question", "Which greeting should I use?"},
        {"header", "Greeting"},
        {"multiSelect", false},
        {"options", QJsonArray{QJsonObject{{"label", "Howdy"}, {"description", "Casual"}},
                               QJsonObject{{"label", "Good day"}, {"description", "Formal"}}}}};
    const QJsonObject ask{{"type", "tool_use"},
                          {"id", "toolu_kestro_ask"},
                          {"name", "AskUserQuestion"},
                          {"input", QJsonObject{{"questions", QJsonArray{question}}}}};
    serve({reply({ask}), reply({text("Howdy!")}), reply({text("Again.")})});
    auto chat = makeChat();
    chat->send(QStringLiteral("Greet me, but ask first how."));
    ASSERT_TRUE(test::waitFor([&] { return chat->pendingQuestion().has_value() || idleOrFailed(*chat); }, 90000));
    ASSERT_TRUE(chat->pendingQuestion().has_value()) << texts(*chat).toStdString();

    // The hook ran in the chat's environment: its pane key and project.
    const QString pane = chat->sessionID().key();
    ASSERT_TRUE(test::waitFor([&] { return itemFor(pane).has_value(); }, 20000))
        << QDir(ClaudeAttention::directory()).entryList().join(u' ').toStdString();
    const ClaudeAttention::Item item = *itemFor(pane);
    EXPECT_EQ(item.project, home.path());
    EXPECT_EQ(item.message, "Which greeting should I use?");
    EXPECT_EQ(item.kind, "Greeting");
    EXPECT_EQ(item.options, (QStringList{"Howdy", "Good day"}));

    chat->answer(*chat->pendingQuestion(), {{QStringLiteral("Which greeting should I use?"), QStringLiteral("Howdy")}});
    ASSERT_TRUE(test::waitFor([&] { return !itemFor(pane).has_value(); }, 20000));
    ASSERT_TRUE(test::waitFor([&] { return idleOrFailed(*chat); }, 90000));

    // The next prompt clears a mark left behind, and so does the end of the
    // session.
    home.write(fileFor(pane).mid(home.path().size() + 1), (home.path() + "\n{}").toUtf8());
    ASSERT_TRUE(test::waitFor([&] { return itemFor(pane).has_value(); }, 20000));
    chat->send(QStringLiteral("Once more."));
    EXPECT_TRUE(test::waitFor([&] { return !QFile::exists(fileFor(pane)); }, 60000));
    ASSERT_TRUE(test::waitFor([&] { return idleOrFailed(*chat); }, 90000));
    chat->stop();
}

} // namespace
} // namespace kestro

namespace kestro {
namespace {

TEST_F(AttentionCli, ATerminalPanePermissionPromptIsListedWithItsCommand) {
    const QJsonObject call{{"type", "tool_use"},
                           {"id", "toolu_kestro_bash"},
                           {"name", "Bash"},
                           {"input", QJsonObject{{"command", "touch made.txt\nrm made.txt"},
                                                 {"description", "Make and remove a file"}}}};
    serve({reply({text("Running it."), call}), reply({text("Done.")})});

    test::writeOfflineClaude(home, cli, port);
    // The default permission mode, so that Bash asks.
    EXPECT_TRUE(Shared::defaults().setValue("claudeCommand", "claude --permission-mode default").ok());

    const QString project = test::onboardedProject(home);

    const QByteArray shell = qgetenv("SHELL");
    const auto restoreShell = qScopeGuard([&] { qputenv("SHELL", shell); });
    qputenv("SHELL", "/bin/bash");
    TerminalSession session(PaneKind::claude, project);
    ASSERT_TRUE(session.claudeSessionID());
    const QString pane = session.paneKey();
    // The prompt goes in once the CLI shows its input box.
    ASSERT_TRUE(test::waitFor([&] { return test::screenText(session).contains(QStringLiteral("\u276F")); }, 90000))
        << test::screenText(session).toStdString();
    session.terminal().send(QByteArray("Run it."));
    session.terminal().send(QByteArray("\r"));
    ASSERT_TRUE(test::waitFor([&] { return test::screenText(session).contains(QStringLiteral("Do you want to proceed")); },
                              90000))
        << test::screenText(session).toStdString();
    QElapsedTimer sincePrompt;
    sincePrompt.start();
    ASSERT_TRUE(test::waitFor([&] { return itemFor(pane).has_value(); }, 60000)) << test::screenText(session).toStdString();
    std::cout << "the permission item came " << sincePrompt.elapsed() << " ms after the dialog" << std::endl;
    const ClaudeAttention::Item item = *itemFor(pane);
    EXPECT_EQ(item.project, project);
    EXPECT_EQ(item.kind, "Permission");
    EXPECT_EQ(item.message, "Bash: touch made.txt") << item.message.toStdString();
    EXPECT_EQ(item.detail, "Make and remove a file\n\ntouch made.txt\nrm made.txt");

    // Ends the shell and waits for the agent too, so that nothing writes
    // into the home folder while it is removed.
    session.terminal().terminate();
    EXPECT_TRUE(test::waitFor([&] { return session.terminal().processId() <= 0 && !test::agentRuns(pane); }, 30000));
}

} // namespace
} // namespace kestro
