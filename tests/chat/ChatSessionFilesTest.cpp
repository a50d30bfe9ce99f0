#include "chat/engine/ChatProtocol.h"
#include "chat/engine/ChatTranscript.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>

using namespace kestro;

namespace {
const QString sessionKey = QStringLiteral("0b9c2f4e-3a51-4c8e-9a2d-5f6e7d8c9b0a");
const ClaudeSessionID sessionID = *ClaudeSessionID::parse(sessionKey);

const QByteArray sessionFile = R"({"type":"summary","summary":"Old chat","leafUuid":"x"}
{"type":"user","uuid":"u1","timestamp":"2025-01-01T10:00:00.000Z","message":{"role":"user","content":"List the files"}}
{"type":"assistant","uuid":"a1","timestamp":"2025-01-01T10:00:01.000Z","message":{"id":"msg_1","role":"assistant","content":[{"type":"text","text":"Sure."},{"type":"tool_use","id":"toolu_1","name":"Bash","input":{"command":"ls"}}],"usage":{"input_tokens":100,"output_tokens":5}}}
this line is broken "type":"user"
{"type": "user", "uuid":"pretty","message":{"content":"skipped by the pre-filter"}}
{"type":"user","uuid":"u2","timestamp":"2025-01-01T10:00:02.000Z","message":{"role":"user","content":[{"type":"tool_result","tool_use_id":"toolu_1","content":"a.txt\nb.txt"}]}}
{"type":"system","subtype":"init","model":"ignored"}

{"type":"assistant","uuid":"a2","isSidechain":true,"message":{"id":"msg_side","content":[{"type":"text","text":"side"}]}}
{"type":"assistant","uuid":"a3","timestamp":"2025-01-01T10:00:03.000Z","message":{"id":"msg_2","role":"assistant","content":[{"type":"text","text":"Two files."}]}})";
ChatTranscript replayed(QByteArray data, qint64 limit) {
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return ChatProtocol::replay(buffer, limit);
}

QStringList idsOf(const ChatTranscript& t) {
    QStringList ids;
    for (const ChatMessage& m : t.messages)
        ids.append(m.id);
    return ids;
}

} // namespace

TEST(ChatSessionFiles, LoadReplaysUserAndAssistantLines) {
    test::TempHome home;
    EXPECT_FALSE(ChatProtocol::transcriptURL(sessionID));
    EXPECT_FALSE(ChatProtocol::loadTranscript(sessionID));

    home.write(".claude/projects/-other/unrelated.jsonl", "{}");
    const QString path = home.write(".claude/projects/-w-proj/" + sessionKey + ".jsonl", sessionFile);
    EXPECT_EQ(ChatProtocol::transcriptURL(sessionID), path);
    // The file is named by the lower-case key, whatever case the id came in.
    EXPECT_EQ(ChatProtocol::transcriptURL(*ClaudeSessionID::parse(sessionKey.toUpper())), path);

    const auto t = ChatProtocol::loadTranscript(sessionID);
    ASSERT_TRUE(t);
    QStringList ids;
    for (const ChatMessage& m : t->messages) {
        ids.append(m.id);
        EXPECT_FALSE(m.isStreaming);
    }
    EXPECT_EQ(ids, (QStringList{"u1", "msg_1", "msg_2"}));
    EXPECT_EQ(t->messages[0].blocks, (QList<ChatBlock>{ChatBlock::text("u1-text", "List the files")}));
    const ChatToolCall* call = t->messages[1].blocks[1].toolCall();
    ASSERT_TRUE(call);
    EXPECT_EQ(call->status, ChatToolCall::Status::done);
    EXPECT_EQ(call->resultText, QStringLiteral("a.txt\nb.txt"));
    EXPECT_EQ(t->status.contextTokens, 100);
    EXPECT_FALSE(t->status.model);
}

TEST(ChatSessionFiles, OverlongLinesAreSkipped) {
    QByteArray data = R"({"type":"assistant","message":{"id":"m1","content":[{"type":"text","text":"before"}]}})"
                      "\n";
    data += R"({"type":"assistant","message":{"id":"big","content":[{"type":"text","text":")" + QByteArray(5000, 'x') +
            "\"}]}}\n";
    data += R"({"type":"assistant","message":{"id":"m2","content":[{"type":"text","text":"after"}]}})";
    for (qint64 limit : {qint64(1000), qint64(1 << 20)}) {
        EXPECT_EQ(idsOf(replayed(data, limit)),
                  limit == 1000 ? QStringList({"m1", "m2"}) : QStringList({"m1", "big", "m2"}));
    }
}

TEST(ChatSessionFiles, LinesAcrossReadsKeepTheirOrder) {
    // Some 10 MB, so the reader's reads end inside lines: lines of every
    // length, one longer than a read, and one over the limit spanning reads.
    auto line = [](int id, qsizetype size) {
        return R"({"type":"assistant","message":{"id":"m)" + QByteArray::number(id) +
               R"(","content":[{"type":"text","text":")" + QByteArray(size, 'x') + "\"}]}}\n";
    };
    const qint64 limit = 8 * 1024 * 1024;
    QByteArray data;
    QStringList expected;
    for (int i = 0; data.size() < 10 * 1024 * 1024; ++i) {
        const qsizetype size = i == 900 ? 5 * 1024 * 1024 : i == 1500 ? limit : 1 + (i * 7919) % 4000;
        data += line(i, size);
        if (size < limit)
            expected.append("m" + QString::number(i));
    }
    const ChatTranscript t = replayed(data, limit);
    EXPECT_EQ(idsOf(t), expected);
    ASSERT_GT(t.messages.size(), 900);
    EXPECT_EQ(t.messages[900].blocks.first().as<ChatBlock::Text>()->text.size(), 5 * 1024 * 1024);
}

TEST(ChatSessionFiles, LastLineStillStreamingIsFinished) {
    QByteArray data = R"({"type":"assistant","message":{"id":"m1","content":[{"type":"text","text":"x"}]}})";
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    const ChatTranscript t = ChatProtocol::replay(buffer, 1 << 20);
    ASSERT_EQ(t.messages.size(), 1);
    EXPECT_FALSE(t.messages[0].isStreaming);
}

TEST(ChatSessionFiles, Effort) {
    test::TempHome home;
    const QUrl folder = QUrl::fromLocalFile(home.file("proj"));
    struct Case {
        const char* command;
        std::optional<QString> effort;
    };
    const Case commands[] = {
        {"claude --effort high", "high"},
        {"claude --effort=low --model x --effort  high", "high"},
        {"claude --effort=", ""},
        {"claude\t--effort=max", "max"},
        {"claude --effort", std::nullopt},
        {"claude", std::nullopt},
    };
    for (const Case& c : commands)
        EXPECT_EQ(ChatProtocol::effort(c.command, folder), c.effort) << c.command;

    home.write(".claude/settings.json", R"({"effortLevel":"medium"})");
    EXPECT_EQ(ChatProtocol::effort("claude --effort", folder), QStringLiteral("medium"));
    home.write("proj/.claude/settings.json", R"({"effortLevel":5})");
    EXPECT_EQ(ChatProtocol::effort("claude", folder), QStringLiteral("medium"));
    home.write("proj/.claude/settings.local.json", R"({"effortLevel":"xhigh"})");
    EXPECT_EQ(ChatProtocol::effort("claude", folder), QStringLiteral("xhigh"));
    home.write("proj/.claude/settings.local.json", "not json");
    home.write("proj/.claude/settings.json", R"({"effortLevel":"low"})");
    EXPECT_EQ(ChatProtocol::effort("claude", folder), QStringLiteral("low"));
}

TEST(ChatSessionFiles, NulRunsAndAByteOrderMarkCostNoLine) {
    auto line = [](const char* id) {
        return QByteArray(R"({"type":"assistant","message":{"id":")") + id + R"(","content":[{"type":"text","text":"x"}]}})";
    };
    // A crash leaves NUL bytes where a line was never written, then the next
    // start goes on writing after them.
    QByteArray data = "\xEF\xBB\xBF" + line("m1") + "\n" + line("m2").left(30) + QByteArray(64, '\0') + line("m3") +
                      "\n" + QByteArray(16, '\0') + "\n" + line("m4") + QByteArray(3, '\0');
    EXPECT_EQ(idsOf(replayed(data, 1 << 20)), (QStringList{"m1", "m3", "m4"}));
}

// The replay reads only the kinds of lines it shows, found by their "type"
// or "subtype" wherever the key stands in the line, also after other keys
// of that name; lines that only look alike are left out.
TEST(ChatSessionFiles, EveryKindOfLineShownIsRead) {
    QByteArray data = R"({"message":{"role":"user","content":[{"type":"text","text":"Hello"}]},"type":"user","uuid":"k1"}
{"subtype":"informational","type":"system","uuid":"k2","content":"A note"}
{"type":"system","subtype":"local_command","uuid":"k3","content":"<local-command-stdout>Done</local-command-stdout>"}
{"parentUuid":"k3","type":"attachment","uuid":"k4","attachment":{"type":"queued_command","prompt":[{"type":"text","text":"Later"}],"commandMode":"prompt"}}
{"message":{"id":"m5","content":[{"type":"text","text":"Reply"}]},"subtype":"x","type":"assistant","uuid":"k5"}
{"type":"system","subtype":"user","uuid":"k6","content":"not a kind shown"}
{"type":"attachment","uuid":"k7","attachment":{"type":"file","subtype":"assistant","content":"no"}})";
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    const ChatTranscript t = ChatProtocol::replay(buffer, 1 << 20);
    QStringList shown;
    for (const ChatMessage& m : t.messages) {
        QString text;
        for (const ChatBlock& b : m.blocks)
            if (const auto* piece = b.as<ChatBlock::Text>())
                text += piece->text;
        shown.append(m.id + u':' + text);
    }
    EXPECT_EQ(shown, (QStringList{"k1:Hello", "k2:A note", "k3:Done", "k4:Later", "m5:Reply"}));
}

TEST(ChatSessionFiles, AFinishedBackgroundAgentEndsDone) {
    test::TempHome home;
    const QString folder = ".claude/projects/-w/";
    home.write(folder + sessionKey + ".jsonl",
               R"({"type":"assistant","message":{"id":"m1","content":[{"type":"tool_use","id":"toolu_bg","name":"Agent","input":{"description":"Read","run_in_background":true}}]}}
{"type":"user","uuid":"u2","message":{"content":[{"type":"tool_result","tool_use_id":"toolu_bg","content":"Async agent launched successfully."}]},"toolUseResult":{"isAsync":true}}
)");
    home.write(folder + sessionKey + "/subagents/agent-a1.meta.json",
               R"({"description":"Read","toolUseId":"toolu_bg","finished":true})");
    home.write(folder + sessionKey + "/subagents/agent-a1.jsonl",
               R"({"type":"assistant","isSidechain":true,"message":{"id":"s1","content":[{"type":"text","text":"The report."}]}})");
    const auto t = ChatProtocol::loadTranscript(sessionID);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->subagents.size(), 1);
    EXPECT_EQ(t->subagents[0].status, ChatSubagent::Status::done);
    EXPECT_EQ(t->subagents[0].summary, QStringLiteral("The report."));
    const ChatToolCall* call = t->messages[0].blocks[0].toolCall();
    ASSERT_TRUE(call);
    EXPECT_EQ(call->status, ChatToolCall::Status::done);
    EXPECT_EQ(call->resultText, QStringLiteral("The report."));

    // Without the mark the agent may still be running.
    home.write(folder + sessionKey + "/subagents/agent-a1.meta.json", R"({"description":"Read","toolUseId":"toolu_bg"})");
    EXPECT_EQ(ChatProtocol::loadTranscript(sessionID)->subagents[0].status, ChatSubagent::Status::running);
}

// A subagent's own subagent has its file beside the others; it goes under
// the call in the conversation that made it, whichever file comes first,
// and makes no subagent of the session's own.
TEST(ChatSessionFiles, ASubagentsOwnSubagentGoesUnderItsCall) {
    test::TempHome home;
    const QString folder = ".claude/projects/-w/" + sessionKey;
    home.write(folder + ".jsonl",
               R"({"type":"assistant","message":{"id":"m1","content":[{"type":"tool_use","id":"toolu_outer","name":"Agent","input":{"description":"Outer"}}]}}
)");
    home.write(folder + "/subagents/agent-b.meta.json", R"({"description":"Outer","toolUseId":"toolu_outer"})");
    home.write(folder + "/subagents/agent-b.jsonl",
               R"({"type":"assistant","isSidechain":true,"message":{"id":"s1","content":[{"type":"tool_use","id":"toolu_inner","name":"Agent","input":{"description":"Inner"}}]}}
)");
    home.write(folder + "/subagents/agent-a.meta.json",
               R"({"description":"Inner","toolUseId":"toolu_inner","finished":true})");
    home.write(folder + "/subagents/agent-a.jsonl",
               R"({"type":"assistant","isSidechain":true,"message":{"id":"s2","content":[{"type":"text","text":"Inner report."}]}})");
    const auto t = ChatProtocol::loadTranscript(sessionID);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->subagents.size(), 1);
    const ChatTranscript& outer = t->children.value("toolu_outer");
    ASSERT_EQ(outer.subagents.size(), 1);
    EXPECT_EQ(outer.subagents[0].status, ChatSubagent::Status::done);
    EXPECT_EQ(outer.children.value("toolu_inner").messages.size(), 1);
    // The card in the outer subagent's conversation shows the inner one's end.
    ASSERT_EQ(t->subagents[0].messages.size(), 1);
    const ChatToolCall* call = t->subagents[0].messages[0].blocks[0].toolCall();
    ASSERT_TRUE(call);
    EXPECT_EQ(call->status, ChatToolCall::Status::done);
    EXPECT_EQ(call->resultText, QStringLiteral("Inner report."));
}
