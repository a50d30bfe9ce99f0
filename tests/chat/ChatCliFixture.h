#pragma once

// The chat engine against the pinned agent CLI, run offline against the mock
// Messages API of tests/chat/recorder on 127.0.0.1 with a temporary home.
// Tests using the fixture skip when the CLI is not installed there
// (scripts/run-tests installs it with npm).
#include "app/LiveChatServices.h"
#include "chat/engine/ClaudeChat.h"

#include "platform/ShellQuote.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

namespace kestro {

inline const QString recorder = QStringLiteral(KESTRO_FIXTURES_DIR "/../chat/recorder");

class ChatCliFixture : public ::testing::Test {
protected:
    void SetUp() override {
        cli = recorder + QStringLiteral("/node_modules/.bin/claude");
        node = QStandardPaths::findExecutable(QStringLiteral("node"));
        if (!QFile::exists(cli) || node.isEmpty())
            GTEST_SKIP() << "the pinned agent CLI is not installed (npm ci in tests/chat/recorder)";
    }
    void TearDown() override {
        if (mock.state() != QProcess::NotRunning) {
            mock.closeWriteChannel();
            if (!mock.waitForFinished(10000))
                mock.kill();
        }
    }

    // Starts the mock API with the replies the conversation gets, in order,
    // `headers` on every successful reply, and the replies its subagents
    // get, in order.
    void serve(const QJsonArray& replies, const QJsonObject& headers = {}, const QJsonArray& subagentReplies = {}) {
        const QJsonDocument given =
            headers.isEmpty() && subagentReplies.isEmpty()
                ? QJsonDocument(replies)
                : QJsonDocument(QJsonObject{{"replies", replies}, {"headers", headers}, {"subagentReplies", subagentReplies}});
        const QString file = home.write(QStringLiteral("replies.json"), given.toJson());
        mock.start(node, {recorder + QStringLiteral("/serve-mock.mjs"), file, requestLog});
        ASSERT_TRUE(mock.waitForStarted(30000));
        ASSERT_TRUE(test::waitFor([&] { return mock.canReadLine(); }, 30000));
        port = mock.readLine().trimmed().toInt();
        ASSERT_GT(port, 0);
    }

    // A chat in `folder` (the temporary home when empty), its agent started
    // with `mcpFlags`.
    std::unique_ptr<ClaudeChat> makeChat(const QString& folder = {}, const QStringList& mcpFlags = {},
                                         const std::optional<ClaudeSessionID>& session = std::nullopt) {
        ClaudeChat::Services s = liveChatServices();
        s.baseCommand = [this] { return ShellQuote::quoted(cli); };
        s.mcpConfigFlags = [mcpFlags] { return mcpFlags; };
        const auto environment = s.environment;
        s.environment = [this, environment](const QString& pane, const QString& project, const QString& shell) {
            QMap<QString, QString> variables = environment(pane, project, shell);
            variables.insert(QStringLiteral("ANTHROPIC_BASE_URL"), QStringLiteral("http://127.0.0.1:%1").arg(port));
            if (subscription)
                variables.insert(QStringLiteral("CLAUDE_CODE_OAUTH_TOKEN"), QStringLiteral("sk-ant-oat01-offline-test"));
            else
                variables.insert(QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("sk-ant-offline-test"));
            variables.insert(QStringLiteral("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"), QStringLiteral("1"));
            variables.insert(QStringLiteral("DISABLE_AUTOUPDATER"), QStringLiteral("1"));
            variables.insert(QStringLiteral("DISABLE_TELEMETRY"), QStringLiteral("1"));
            variables.insert(QStringLiteral("DISABLE_ERROR_REPORTING"), QStringLiteral("1"));
            return variables;
        };
        if (rateLimits)
            s.ingestRateLimits = rateLimits;
        return std::make_unique<ClaudeChat>(QUrl::fromLocalFile(folder.isEmpty() ? home.path() : folder), session, s);
    }

    static QJsonObject text(const QString& t) { return {{"type", "text"}, {"text", t}}; }
    static QJsonObject reply(const QJsonArray& blocks) { return {{"blocks", blocks}}; }
    // A reply whose events the mock spaces out, so it streams for a while.
    static QJsonObject slowReply(const QJsonArray& blocks) { return {{"blocks", blocks}, {"delayMs", 120}}; }
    static QJsonObject bash(const QString& id, const QString& command) {
        return {{"type", "tool_use"}, {"id", id}, {"name", "Bash"}, {"input", QJsonObject{{"command", command}, {"description", "Run it"}}}};
    }
    static QList<const ChatToolCall*> calls(const ChatTranscript& t) {
        QList<const ChatToolCall*> list;
        for (const ChatMessage& m : t.messages) {
            for (const ChatBlock& b : m.blocks) {
                if (const ChatToolCall* c = b.toolCall())
                    list.append(c);
            }
        }
        return list;
    }

    // Every text of the conversation: message texts and tool results.
    static QString texts(const ClaudeChat& chat) {
        QString all;
        for (const ChatMessage& message : chat.transcript().messages)
            for (const ChatBlock& block : message.blocks) {
                if (const auto* t = block.as<ChatBlock::Text>())
                    all += t->text + QLatin1Char('\n');
                if (const ChatToolCall* call = block.toolCall())
                    all += call->resultText.value_or(QString()) + QLatin1Char('\n');
            }
        return all;
    }

    // Sends a control request and waits for its outcome.
    static Expected<QByteArray> request(ClaudeChat& chat, const QString& subtype, const QVariantMap& fields) {
        std::optional<Expected<QByteArray>> outcome;
        auto send = [&]() -> QCoro::Task<> { outcome = co_await chat.control(subtype, fields); };
        send();
        test::waitFor([&] { return outcome.has_value(); }, 60000);
        return outcome.value_or(Expected<QByteArray>::failure(QStringLiteral("no outcome")));
    }

    static bool idleOrFailed(const ClaudeChat& chat) {
        return chat.state().is<ClaudeChat::State::Idle>() || chat.state().is<ClaudeChat::State::Failed>();
    }

    test::TempHome home;
    // The mock writes one JSON line per conversation request here: the tools
    // offered, the system prompt and messages, and the messages since the
    // model's last turn.
    QString requestLog = home.file(QStringLiteral("requests.jsonl"));
    // Sign in with a subscription's token instead of an API key.
    bool subscription = false;
    // Where the chat's rate-limit events go, when not to the shared meter.
    std::function<void(const QJsonObject&, const QDateTime&)> rateLimits;
    QString cli, node;
    QProcess mock;
    int port = 0;
};

} // namespace kestro
