// The recorded output of the real agent (tests/chat/recorder) must decode
// fully, and replaying its session file must rebuild what the stream built.
#include "chat/RecordedConversations.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUuid>

using namespace kestro;

namespace {

const QString fixtures = test::recordingsFolder();

// Whether a line of a kind the protocol names may rightly yield no event.
bool mayYieldNothing(const QJsonObject& line) {
    const QString type = line.value("type").toString();
    if (type == u"stream_event") {
        const QJsonObject event = line.value("event").toObject();
        const QString kind = event.value("type").toString();
        if (line.value("parent_tool_use_id").isString() || kind == u"content_block_stop" || kind == u"message_delta" ||
            kind == u"content_block_start")
            return true;
        const QJsonObject delta = event.value("delta").toObject();
        return kind == u"content_block_delta" &&
               (delta.value("type").toString() == u"signature_delta" || delta.value("text").toString("x").isEmpty());
    }
    if (type == u"system") {
        const QString subtype = line.value("subtype").toString();
        if (subtype == u"status")
            return !line.value("permissionMode").isString();
        return !QStringList{"init",          "bridge_state",      "commands_changed", "task_started",
                            "task_progress", "task_notification", "informational",    "local_command"}
                    .contains(subtype);
    }
    // The agent's prompts to the model itself are not shown.
    if (type == u"user")
        return line.value("isSynthetic").toBool();
    return false;
}

const QStringList namedKinds = {"system", "rate_limit_event", "stream_event", "assistant", "user", "control_request",
                                "control_response", "result", "control_cancel_request"};

// A message as the views show it, without ids, dates and streaming flags.
QJsonObject shown(const ChatMessage& m) {
    QJsonArray blocks;
    for (const ChatBlock& b : m.blocks) {
        QJsonObject o;
        if (const auto* t = b.as<ChatBlock::Text>())
            o = {{"text", t->text}};
        else if (const auto* t = b.as<ChatBlock::Thinking>())
            o = {{"thinking", t->text}};
        else if (const auto* i = b.as<ChatBlock::Image>())
            o = {{"image", i->image.mediaType.value_or("")}};
        else if (const ChatToolCall* c = b.toolCall()) {
            QJsonArray edits;
            for (const ChatEdit& e : c->edits)
                edits.append(QJsonArray{e.old, e.new_});
            o = {{"tool", c->name},
                 {"id", c->id},
                 {"input", QJsonDocument::fromJson(c->inputJSON.toUtf8()).object()},
                 {"summary", c->summary},
                 {"status", int(c->status)},
                 {"result", c->resultText ? QJsonValue(*c->resultText) : QJsonValue()},
                 {"images", c->resultImages.size()},
                 {"file", c->filePath.value_or("")},
                 {"edits", edits}};
        }
        blocks.append(o);
    }
    return {{"role", int(m.role)}, {"blocks", blocks}};
}

QJsonArray shown(const QList<ChatMessage>& messages) {
    QJsonArray list;
    for (const ChatMessage& m : messages)
        list.append(shown(m));
    return list;
}

// The live messages without the notices the agent only streams: it writes
// some informational lines (auto mode's "can't check actions", say) to its
// output and never to the session file, so a replay cannot show them.
QList<ChatMessage> withoutStreamOnlyNotices(const QList<ChatMessage>& live, const QString& name) {
    QFile session(fixtures + "/" + name + ".session.jsonl");
    QFile stream(fixtures + "/" + name + ".stream.jsonl");
    if (!session.open(QIODevice::ReadOnly) || !stream.open(QIODevice::ReadOnly))
        return live;
    const QByteArray stored = session.readAll();
    QStringList streamOnly;
    for (const QByteArray& line : stream.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        const QString content = o.value("content").toString();
        if (o.value("type").toString() == u"system" && o.value("subtype").toString() == u"informational" &&
            !stored.contains(QJsonDocument(QJsonArray{content}).toJson(QJsonDocument::Compact).mid(2, 40)))
            streamOnly.append(content);
    }
    QList<ChatMessage> kept;
    for (const ChatMessage& m : live) {
        const auto* text = m.blocks.size() == 1 ? m.blocks.front().as<ChatBlock::Text>() : nullptr;
        if (!(m.role == ChatMessage::Role::system && text && streamOnly.contains(text->text)))
            kept.append(m);
    }
    return kept;
}

// A subagent without its summary: the stream takes it from the task's
// notification, which session files do not keep, and a replay from the text
// of the call's result.
QJsonArray shownSubagents(const ChatTranscript& t) {
    QJsonArray list;
    for (const ChatSubagent& s : t.subagents) {
        list.append(QJsonObject{{"id", s.id},
                                {"description", s.description},
                                {"type", s.type.value_or("")},
                                {"status", int(s.status)},
                                {"background", s.isBackground}});
    }
    return list;
}

// The assistant messages of a subagent's own conversation.
QJsonArray childMessages(const ChatSubagent& s) {
    QJsonArray messages;
    for (const ChatMessage& m : s.messages) {
        if (m.role == ChatMessage::Role::assistant)
            messages.append(shown(m));
    }
    return messages;
}

std::string indentedJson(const QJsonArray& a) { return QJsonDocument(a).toJson(QJsonDocument::Indented).toStdString(); }

// Text that the agent meant for the model, never for the user.
const QStringList modelFacing = {"<local-command", "<task-notification>", "[Subagent hand-back]",
                                 "<tools-used-before-summary>", "<system-reminder>", "Output token limit hit",
                                 "stopped by a safety classifier"};

} // namespace

TEST(RecordedCaptures, EveryNamedLineDecodes) {
    ASSERT_GE(test::recordedScenarios().size(), 7);
    for (const QString& name : test::recordedScenarios()) {
        for (const QString& file : {name + ".stream.jsonl", name + ".session.jsonl"}) {
            const bool stored = file.endsWith(".session.jsonl");
            for (const QByteArray& bytes : test::recordedLines(fixtures + "/" + file)) {
                const QJsonObject line = QJsonDocument::fromJson(bytes).object();
                const QString type = line.value("type").toString();
                const QList<ChatEvent> events = ChatProtocol::decode(bytes.toStdString(), stored);
                if (stored) {
                    // Session files: user and assistant lines only, side chains and meta lines aside.
                    if ((type == u"assistant" || type == u"user") && !line.value("isMeta").toBool() &&
                        !line.value("isSidechain").toBool()) {
                        EXPECT_FALSE(events.isEmpty()) << file.toStdString() << ": " << bytes.left(300).toStdString();
                    }
                    continue;
                }
                EXPECT_TRUE(namedKinds.contains(type)) << "unknown kind " << type.toStdString() << " in " << file.toStdString();
                if (!mayYieldNothing(line)) {
                    EXPECT_FALSE(events.isEmpty()) << file.toStdString() << ": " << bytes.left(300).toStdString();
                }
            }
        }
    }
}

TEST(RecordedCaptures, ReplayedSessionMatchesTheStream) {
    for (const QString& name : test::recordedScenarios()) {
        SCOPED_TRACE(name.toStdString());
        const std::optional<ChatTranscript> stored = test::loadRecordedSession(name);
        ASSERT_TRUE(stored);
        const ChatTranscript live = test::recordedLiveTranscript(name);
        EXPECT_EQ(indentedJson(shown(stored->messages)), indentedJson(shown(withoutStreamOnlyNotices(live.messages, name))));
        EXPECT_EQ(indentedJson(shownSubagents(*stored)), indentedJson(shownSubagents(live)));
        for (qsizetype i = 0; i < std::min(stored->subagents.size(), live.subagents.size()); ++i) {
            // The stream carries a subagent's last report only as its summary,
            // while the subagent's own session file also holds it as a message.
            const QJsonArray fromFile = childMessages(stored->subagents[i]);
            const QJsonArray fromStream = childMessages(live.subagents[i]);
            EXPECT_FALSE(fromStream.isEmpty());
            EXPECT_EQ(indentedJson(QJsonArray::fromVariantList(fromFile.toVariantList().mid(0, fromStream.size()))), indentedJson(fromStream));
            EXPECT_LE(fromFile.size(), fromStream.size() + 1);
        }
        EXPECT_EQ(stored->status.contextTokens, live.status.contextTokens);
    }
}

TEST(RecordedCaptures, ConversationsShowOnlyWhatTheUserShouldSee) {
    for (const QString& name : test::recordedScenarios()) {
        SCOPED_TRACE(name.toStdString());
        const ChatTranscript t = test::recordedLiveTranscript(name);
        QList<const ChatTranscript*> all{&t};
        for (const ChatTranscript& child : t.children)
            all.append(&child);
        for (const ChatTranscript* transcript : all) {
            for (const ChatMessage& m : transcript->messages) {
                EXPECT_FALSE(m.blocks.isEmpty()) << "an empty message " << m.id.toStdString();
                QSet<QString> calls;
                for (const ChatBlock& b : m.blocks) {
                    if (const auto* text = b.as<ChatBlock::Text>()) {
                        for (const QString& mark : modelFacing)
                            EXPECT_FALSE(text->text.contains(mark)) << text->text.toStdString();
                    }
                    if (const ChatToolCall* c = b.toolCall()) {
                        EXPECT_FALSE(calls.contains(c->id)) << "shown twice: " << c->id.toStdString();
                        calls.insert(c->id);
                        // Only a call that the user interrupted may stay unfinished.
                        if (name != u"interrupt") {
                            EXPECT_NE(c->status, ChatToolCall::Status::running) << c->id.toStdString();
                        }
                        for (const QString& mark : modelFacing) {
                            EXPECT_FALSE(c->resultText.value_or("").contains(mark)) << c->resultText->toStdString();
                        }
                    }
                }
            }
        }
        for (const ChatSubagent& s : t.subagents)
            EXPECT_NE(s.status, ChatSubagent::Status::running) << s.id.toStdString();
    }
}

TEST(RecordedCaptures, WhatTheAgentSends) {
    // Spot checks of shapes the real agent sends, beyond "something decoded".
    const QList<QByteArray> question = test::recordedLines(fixtures + "/question.stream.jsonl");
    bool asked = false;
    for (const QByteArray& line : question) {
        for (const ChatEvent& e : ChatProtocol::decode(line.toStdString(), false)) {
            if (const auto* q = e.as<ChatEvent::Question>()) {
                asked = true;
                ASSERT_EQ(q->question.items.size(), 1);
                EXPECT_EQ(q->question.items[0].question, QStringLiteral("Which greeting should I use?"));
                EXPECT_EQ(q->question.items[0].options.size(), 2);
                EXPECT_EQ(q->question.toolUseID, QStringLiteral("toolu_kestro_ask1"));
            }
        }
    }
    EXPECT_TRUE(asked);

    bool cancelled = false, interruptedNotice = false;
    for (const QByteArray& line : test::recordedLines(fixtures + "/interrupt.stream.jsonl")) {
        for (const ChatEvent& e : ChatProtocol::decode(line.toStdString(), false)) {
            cancelled |= e.is<ChatEvent::RequestCancelled>();
            if (const auto* n = e.as<ChatEvent::Notice>())
                interruptedNotice |= n->text.startsWith("[Request interrupted");
        }
    }
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(interruptedNotice);

    // The failure a turn ends with: an API error's own text; for a turn that
    // completed with refused actions, the reason rather than the last reply.
    const std::pair<QString, QString> failures[] = {
        {"api-error", "API Error: 400 The mock refused this request."},
        {"auto-mode-refusal", "Auto mode could not check some actions Claude tried, so they did not run: Bash. To run "
                              "them, use another permission mode. [auto_mode_unchecked]"},
    };
    for (const auto& [name, expected] : failures) {
        std::optional<QString> error;
        for (const QByteArray& line : test::recordedLines(fixtures + "/" + name + ".stream.jsonl")) {
            for (const ChatEvent& e : ChatProtocol::decode(line.toStdString(), false)) {
                if (const auto* r = e.as<ChatEvent::Result>())
                    error = r->error;
            }
        }
        EXPECT_EQ(error, expected) << name.toStdString();
    }

    const ChatTranscript edit = test::recordedLiveTranscript("edit");
    bool edited = false;
    for (const ChatMessage& m : edit.messages) {
        for (const ChatBlock& b : m.blocks) {
            if (const ChatToolCall* c = b.toolCall(); c && c->name == u"Edit") {
                edited = true;
                EXPECT_EQ(c->edits, (QList<ChatEdit>{{"hello world", "hello Kestro"}}));
                EXPECT_EQ(c->status, ChatToolCall::Status::done);
                EXPECT_EQ(c->filePath, QStringLiteral("/tmp/kestro-recorder/project/notes.txt"));
            }
        }
    }
    EXPECT_TRUE(edited);

    const ChatTranscript agent = test::recordedLiveTranscript("subagent");
    ASSERT_EQ(agent.subagents.size(), 1);
    EXPECT_EQ(agent.subagents[0].status, ChatSubagent::Status::done);
    EXPECT_EQ(agent.subagents[0].type, QStringLiteral("general-purpose"));
    EXPECT_TRUE(agent.children.contains("toolu_kestro_agent1"));
}
