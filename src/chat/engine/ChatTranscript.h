#pragma once

#include "chat/engine/ChatBlock.h"
#include "chat/engine/ChatEvent.h"
#include "chat/engine/ChatMessage.h"
#include "chat/engine/ChatSessionInfo.h"
#include "chat/engine/ChatSubagent.h"
#include "chat/engine/ChatToolCall.h"
#include "chat/engine/ChatToolResult.h"
#include "chat/engine/ChatTranscriptChange.h"

#include <QHash>
#include <QSet>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace kestro {

// A message id with its hash worked out once: the hashes keyed by message id
// grow without hashing every id's text again.
struct ChatMessageKey {
    QString id;
    size_t hash = 0;

    ChatMessageKey() = default;
    explicit ChatMessageKey(const QString& id) : id(id), hash(qHash(id)) {}
    bool operator==(const ChatMessageKey& other) const { return hash == other.hash && id == other.id; }
};
inline size_t qHash(const ChatMessageKey& key, size_t seed = 0) noexcept { return key.hash ^ seed; }

// The conversation of one chat as the views show it, built by folding chat
// events into it one at a time. A plain value: copying gives an independent
// transcript. Streamed and finished forms of an assistant message are
// reconciled here, so a block shown while streaming is replaced in place by
// its finished form and a tool result that arrived early is never lost.
class ChatTranscript {
public:
    QList<ChatMessage> messages;
    QList<ChatSubagent> subagents;
    ChatSessionInfo status;
    std::map<qint64, ChatBlock> partial;
    std::optional<QString> streamingID;
    QMap<QString, QString> modelNames;
    QMap<QString, ChatTranscript> children;
    double earlierCost = 0;
    double runCost = 0;

    void apply(const ChatEvent& event) { apply(ChatEvent(event)); }
    // The same, taking over the event's content.
    void apply(ChatEvent&& event);
    // Ends the current stream and marks every message as no longer streaming.
    void endAllStreaming();
    // Marks everything as no longer streaming, here and in each direct child.
    void finishTurn();
    // Ends, as stopped, every task and tool call still running, when the
    // agent process that ran them is gone: they go with it.
    void stopRunningTasks();
    // Marks as without result every call still running when the turn that
    // made it is over. A subagent still at work (one in the background)
    // keeps its call and its own calls running.
    void endUnansweredCalls();
    // Puts a transcript loaded from the session file before this live one.
    void prepend(const ChatTranscript& earlier);
    // The same, taking over the earlier transcript's lists while nothing
    // is live yet, as when a chat opens on a saved session.
    void prepend(ChatTranscript&& earlier);
    void appendMessage(ChatMessage message);

    // While recording, the transcript notes which messages its changes
    // touch; takeChange hands over what was noted since the last call.
    void recordChanges(bool on) { m_records = on; }
    bool recordsChanges() const { return m_records; }
    ChatTranscriptChange takeChange() { return std::exchange(m_change, {}); }

    // The blocks of the finished lines of an assistant message so far, as
    // they came (empty ones included).
    QList<ChatBlock> finishedBlocks(const QString& id) const { return m_finished.value(ChatMessageKey(id)); }
    bool hasFinished(const QString& id) const { return m_finished.contains(ChatMessageKey(id)); }

    void ensureMessage(const QString& id, const QDateTime& date) { ensureMessage(ChatMessageKey(id), date); }
    void rebuild(const QString& id) { rebuild(ChatMessageKey(id)); }
    void endStreaming(const QString& id);
    void updateCall(const QString& id, const std::function<void(ChatToolCall&)>& change);
    void attach(const ChatToolResult& result);
    qsizetype subagentIndex(const QString& toolID, const std::optional<QString>& description);
    void startSubagent(const ChatToolCall& call);
    // Puts a subagent's conversation, read from a file of its own, under the
    // call that started it: here, or in the conversation of the subagent
    // that made the call. With `finished`, a subagent still shown running
    // ends with `report`.
    void adoptChild(const QString& toolID, const std::optional<QString>& description, ChatTranscript child,
                    bool finished, const std::optional<QString>& report);
    // Whether this transcript has the subagent that a call started (or,
    // with no call, the task of that id) in its own list.
    bool ownsSubagent(const QString& toolID, const std::optional<QString>& taskID) const;
    // The same, here or in a child at any depth.
    bool hasSubagent(const QString& toolID, const std::optional<QString>& taskID) const;

private:
    template <typename F> void noteChange(F&& note) {
        if (m_records)
            note(m_change);
    }
    void child(const QString& toolID, const ChatEvent& event);
    // Shows a child's conversation on the subagent whose call started it.
    void reflectChild(const QString& toolID);
    // The child that holds, deeper down, the subagent an event is about,
    // when this transcript does not have it itself: a subagent's own
    // subagent is known only to the conversation that started it.
    std::optional<QString> nestedHolder(const ChatEvent& event) const;
    // The subagent a task's event names: by its call, made when new, or by
    // the task's own id, found only; -1 when there is none.
    qsizetype taskIndex(const QString& toolID, const std::optional<QString>& taskID);
    // Settles the subagent at `at` and its call, keeping its summary.
    void endTask(qsizetype at, bool failed);
    // Gives every call of this transcript's own messages still running,
    // but those in `except`, the status `status`.
    void endRunningCalls(ChatToolCall::Status status, const QSet<QString>& except);
    void ensureMessage(const ChatMessageKey& key, const QDateTime& date);
    void rebuild(const ChatMessageKey& key);
    // The position of the last message with this id, or -1.
    qsizetype lastIndexOf(const ChatMessageKey& key);
    // Lets the message's copy of a streamed block go, so that the block's
    // text grows in place when nothing else holds it: a piece of a long
    // reply then costs what the piece holds, not the reply so far.
    void releaseShown(const ChatMessageKey& key, const QString& blockID);
    // Removes the assistant message at `at` when it ended with no blocks.
    void dropIfEmpty(qsizetype at);

    // The blocks of each assistant message's finished lines, which a
    // message's blocks are rebuilt from. A message that nothing changed
    // since shares its list with its entry here.
    QHash<ChatMessageKey, QList<ChatBlock>> m_finished;
    // Position of the last message of each id, kept in step with `messages`.
    QHash<ChatMessageKey, qsizetype> m_index;
    qsizetype m_indexed = 0;
    // Messages that `rebuild` marked as streaming: only they need clearing,
    // so ending a stream does not walk a long conversation.
    QSet<QString> m_marked;
    bool m_records = false;
    ChatTranscriptChange m_change;
};

} // namespace kestro
