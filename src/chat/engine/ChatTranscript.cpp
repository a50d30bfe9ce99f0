/*
 * Folds decoded events into a chat's messages, tool calls, subagents and session figures. apply()
 * takes one event and either passes it down to the child transcript that holds its subagent or
 * changes this one. A reply has two sources: m_finished keeps its complete blocks, and partial the
 * streamed ones of the message named by streamingID; rebuild() joins them into the shown message.
 * Results reach a call through updateCall(), which changes the shown and the finished copy. A
 * child's messages are copied into its ChatSubagent for display. m_index caches message positions,
 * so removing or inserting messages has to reset it.
 */
#include "chat/engine/ChatTranscript.h"

#include "chat/engine/ChatProtocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <charconv>
#include <iterator>

namespace kestro {

namespace {

bool isAgentCall(const ChatBlock& block) {
    const ChatToolCall* call = block.toolCall();
    return call && (call->name == u"Agent" || call->name == u"Task");
}

QString blockID(const QString& messageID, qsizetype index) { return messageID + u'-' + QString::number(index); }

// Gives a finished line's block its id in the message, unless it has it:
// the decoder names a line's blocks by their place in the line, which is
// their place in the message for the message's first line.
void nameBlock(ChatBlock& block, const QString& messageID, qsizetype index) {
    if (block.toolCall())
        return;
    const QString id = block.id();
    // The number is compared in place so that a matching id costs no new string: for message "m1"
    // and index 2 it has to be "m1-2". 24 characters hold any 64-bit number, and the length is
    // checked first, so the character after the message id exists when it is read.
    char digits[24];
    const qsizetype n = std::to_chars(digits, digits + sizeof digits, index).ptr - digits;
    if (id.size() == messageID.size() + 1 + n && id.startsWith(messageID) && id[messageID.size()] == u'-' &&
        QStringView(id).sliced(messageID.size() + 1) == QLatin1StringView(digits, n))
        return;
    block = std::move(block).withID(blockID(messageID, index));
}

} // namespace

// Gives the position of the latest message with this id, or -1. The index covers the first
// m_indexed messages and catches up here, so appending a message needs no work on it. When an id
// occurs twice, the later insert overwrites the earlier one.
qsizetype ChatTranscript::lastIndexOf(const ChatMessageKey& key) {
    // Most often the message that events name is the newest.
    if (!messages.isEmpty() && messages.last().id == key.id)
        return messages.size() - 1;
    // Fewer messages than were indexed means that some were taken away, so the stored positions no
    // longer hold.
    if (m_indexed > messages.size()) {
        m_index.clear();
        m_indexed = 0;
    }
    for (; m_indexed < messages.size(); ++m_indexed)
        m_index.insert(ChatMessageKey(messages[m_indexed].id), m_indexed);
    const qsizetype at = m_index.value(key, -1);
    if (at < 0 || messages[at].id == key.id)
        return at;
    // A message was replaced from outside: search, and index afresh next time.
    m_index.clear();
    m_indexed = 0;
    // Searches from the end, so that a repeated id gives its latest message, as the index does.
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        if (messages[i].id == key.id)
            return i;
    }
    return -1;
}

void ChatTranscript::appendMessage(ChatMessage message) {
    // Noted before the append, because the move takes the id out of `message`.
    noteChange([&](ChatTranscriptChange& change) { change.noteAppended(message.id); });
    messages.append(std::move(message));
}

// Adds an empty assistant message for an unknown id. The caller has to follow with rebuild(),
// which does nothing for a missing message and which fills this one or removes it again.
void ChatTranscript::ensureMessage(const ChatMessageKey& key, const QDateTime& date) {
    if (lastIndexOf(key) >= 0)
        return;
    appendMessage(ChatMessage{key.id, ChatMessage::Role::assistant, {}, date, false});
}

namespace {

// Whether a text has a character that shows; the walk ends at the first one.
bool hasVisibleText(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); });
}

// Whether a block has anything to show: text or reasoning that is empty, or
// only blank lines (as a model writes before a tool call), is left out.
bool transcriptShowsBlock(const ChatBlock& b) {
    if (const auto* t = b.as<ChatBlock::Text>())
        return hasVisibleText(t->text);
    if (const auto* t = b.as<ChatBlock::Thinking>())
        return hasVisibleText(t->text);
    return true;
}

// Result text or images count as well, even while the status still says running.
bool isSettledCall(const ChatToolCall& call) {
    return call.status != ChatToolCall::Status::running || call.resultText || !call.resultImages.isEmpty();
}

} // namespace

// Works out the shown blocks anew: the finished ones, then those streamed ones whose index lies
// beyond them. With two finished blocks and streamed blocks 0 to 2, it shows finished 0 and 1 and
// streamed 2, since a finished block takes the place of its streamed form. An unknown message is
// left alone.
void ChatTranscript::rebuild(const ChatMessageKey& key) {
    const qsizetype at = lastIndexOf(key);
    if (at < 0)
        return;
    ChatMessage& message = messages[at];
    // Calls that already have their result keep it when a later form of
    // their block replaces the one shown.
    QHash<QString, const ChatToolCall*> settled;
    // The pointers lead into message.blocks, so that list must stay unchanged until the new one
    // replaces it below. Of several settled copies of a call, the first counts.
    for (const ChatBlock& b : std::as_const(message.blocks)) {
        if (const ChatToolCall* call = b.toolCall(); call && isSettledCall(*call) && !settled.contains(call->id))
            settled.insert(call->id, call);
    }
    const QList<ChatBlock> done = m_finished.value(key);
    const bool streaming = streamingID == key.id;
    const auto streamed = streaming ? partial.lower_bound(done.size()) : partial.end();
    if (settled.isEmpty() && streamed == partial.end() &&
        std::all_of(done.cbegin(), done.cend(), transcriptShowsBlock)) {
        // Nothing to leave out or carry over: the message shows its
        // finished blocks as they are, sharing their list.
        message.blocks = done;
    } else {
        QList<ChatBlock> blocks;
        blocks.reserve(done.size() + qsizetype(std::distance(streamed, partial.end())));
        auto add = [&](const ChatBlock& b) {
            if (!transcriptShowsBlock(b))
                return;
            blocks.append(b);
            if (ChatToolCall* call = blocks.last().toolCall()) {
                // Only the status and the result are carried over; the name, the input and the
                // rest come from the newer block.
                if (const ChatToolCall* old = settled.value(call->id)) {
                    call->status = old->status;
                    call->resultText = old->resultText;
                    call->resultImages = old->resultImages;
                }
            }
        };
        for (const ChatBlock& b : done)
            add(b);
        for (auto it = streamed; it != partial.end(); ++it)
            add(it->second);
        message.blocks = std::move(blocks);
    }
    // Set before dropIfEmpty() is reached, which spares a message that is still streaming.
    message.isStreaming = streaming;
    noteChange([&](ChatTranscriptChange& change) { change.noteChanged(key.id); });
    // Remembered because a later stream start may replace streamingID while this message still has
    // its flag; endAllStreaming() finds it through m_marked. Dropping comes last, since it may
    // remove the message that `message` refers to.
    if (message.isStreaming)
        m_marked.insert(key.id);
    else
        dropIfEmpty(at);
}

// Lets go of the shown copy of a streamed block before more text is appended, so that the two no
// longer share the text and it can grow without being copied. An empty block stays in its place,
// so rebuild() has to follow at once.
void ChatTranscript::releaseShown(const ChatMessageKey& key, const QString& blockID) {
    const qsizetype at = lastIndexOf(key);
    if (at < 0)
        return;
    QList<ChatBlock>& blocks = messages[at].blocks;
    for (qsizetype i = blocks.size() - 1; i >= 0; --i) {
        if (std::as_const(blocks)[i].id() == blockID) {
            blocks[i] = ChatBlock();
            return;
        }
    }
}

void ChatTranscript::dropIfEmpty(qsizetype at) {
    // A reply that ended with nothing to show (a refused one) is not shown;
    // its finished blocks stay, should more of it arrive.
    if (messages[at].role != ChatMessage::Role::assistant || !messages[at].blocks.isEmpty() ||
        messages[at].isStreaming)
        return;
    // The id is read from the message, so the change is noted before the removal. The messages
    // after it then move down by one, which makes the cached positions wrong.
    noteChange([&](ChatTranscriptChange& change) { change.noteRemoved(messages[at].id); });
    messages.removeAt(at);
    m_index.clear();
    m_indexed = 0;
}

// Closes the stream by keeping what it brought. Streamed blocks beyond the finished ones join the
// finished list: with one finished block and streamed blocks 0 to 2, blocks 1 and 2 are added.
// Without this, text whose complete line never came would vanish at the next rebuild.
void ChatTranscript::endStreaming(const QString& id) {
    // A copy: `id` may be the stream's own id, which ends here.
    const ChatMessageKey key(id);
    QList<ChatBlock>& blocks = m_finished[key];
    for (auto it = partial.lower_bound(blocks.size()); it != partial.end(); ++it)
        blocks.append(it->second);
    // Reset before the rebuild, which would otherwise still take the message for a streaming one.
    streamingID.reset();
    partial.clear();
    rebuild(key);
}

void ChatTranscript::endAllStreaming() {
    if (streamingID)
        endStreaming(*streamingID);
    // Messages whose stream was displaced by the start of another still have their flag set. Those
    // that are gone by now are skipped, and those with nothing to show are removed.
    for (const QString& id : std::as_const(m_marked)) {
        const qsizetype i = lastIndexOf(ChatMessageKey(id));
        if (i >= 0 && messages[i].isStreaming) {
            messages[i].isStreaming = false;
            noteChange([&](ChatTranscriptChange& change) { change.noteChanged(id); });
            dropIfEmpty(i);
        }
    }
    m_marked.clear();
}

void ChatTranscript::finishTurn() {
    endAllStreaming();
    for (ChatTranscript& c : children)
        c.endAllStreaming();
}

// Marks what still runs as failed, here and in the children at any depth. Tasks come first, so
// that endTask() can give their calls the summary; the calls left over then change only their
// status.
void ChatTranscript::stopRunningTasks() {
    for (qsizetype i = 0; i < subagents.size(); ++i) {
        if (subagents[i].status == ChatSubagent::Status::running)
            endTask(i, true);
    }
    // A call still waiting for its result never gets one from a process
    // that is gone: it shows as stopped rather than running for good.
    endRunningCalls(ChatToolCall::Status::failed, {});
    // A child is changed, with its own children, before it is copied up, so the copy shows the
    // final state.
    for (auto it = children.begin(); it != children.end(); ++it) {
        it->stopRunningTasks();
        reflectChild(it.key());
    }
}

// Gives running calls the status noResult but spares those of subagents that are still running, as
// their end may yet come. The child transcript of such a subagent is skipped whole, because its
// calls may still be at work too.
void ChatTranscript::endUnansweredCalls() {
    QSet<QString> working;
    for (const ChatSubagent& s : std::as_const(subagents)) {
        if (s.status == ChatSubagent::Status::running)
            working.insert(s.id);
    }
    endRunningCalls(ChatToolCall::Status::noResult, working);
    for (auto it = children.begin(); it != children.end(); ++it) {
        if (working.contains(it.key()))
            continue;
        it->endUnansweredCalls();
        reflectChild(it.key());
    }
}

// The ids are collected first, because updateCall() changes the block lists that the search walks
// through.
void ChatTranscript::endRunningCalls(ChatToolCall::Status status, const QSet<QString>& except) {
    QSet<QString> waiting;
    for (const ChatMessage& message : std::as_const(messages)) {
        for (const ChatBlock& b : message.blocks) {
            if (const ChatToolCall* call = b.toolCall();
                call && call->status == ChatToolCall::Status::running && !except.contains(call->id))
                waiting.insert(call->id);
        }
    }
    for (const QString& id : std::as_const(waiting))
        updateCall(id, [status](ChatToolCall& call) {
            // updateCall() passes in each copy of the call in the message, and a copy that has
            // settled must keep its status.
            if (call.status == ChatToolCall::Status::running)
                call.status = status;
        });
}

// Brings the subagent's shown messages up to date after its child changed. Assigning the list
// shares its data, so it costs little until one side changes. An id without a child does nothing.
void ChatTranscript::reflectChild(const QString& toolID) {
    const auto found = children.constFind(toolID);
    if (found == children.cend())
        return;
    for (ChatSubagent& s : subagents) {
        if (s.id == toolID)
            s.messages = found->messages;
    }
}

// Hangs a transcript that was built separately under its subagent. If a child holds that subagent
// at some depth, the call goes down level by level, and each level copies its child's messages on
// the way back. If nobody knows the id, a new entry is made here with `description`.
void ChatTranscript::adoptChild(const QString& toolID, const std::optional<QString>& description, ChatTranscript child,
                                bool finished, const std::optional<QString>& report) {
    if (!ownsSubagent(toolID, std::nullopt)) {
        for (auto it = children.begin(); it != children.end(); ++it) {
            if (it->hasSubagent(toolID, std::nullopt)) {
                it->adoptChild(toolID, description, std::move(child), finished, report);
                reflectChild(it.key());
                return;
            }
        }
    }
    const qsizetype at = subagentIndex(toolID, description);
    // Taken before the move below, which empties `child`.
    subagents[at].messages = child.messages;
    children.insert(toolID, std::move(child));
    // An end that the file's own lines gave it stays.
    if (finished && subagents[at].status == ChatSubagent::Status::running)
        apply(ChatEvent::TaskEnded{toolID, false, report});
}

// The tool id decides when there is one, and the task id counts only without it. With neither,
// nothing matches, so subagents that have no task id yet are not found by an event that lacks one
// too.
bool ChatTranscript::ownsSubagent(const QString& toolID, const std::optional<QString>& taskID) const {
    return std::any_of(subagents.cbegin(), subagents.cend(), [&](const ChatSubagent& s) {
        return toolID.isEmpty() ? taskID && s.taskID == taskID : s.id == toolID;
    });
}

bool ChatTranscript::hasSubagent(const QString& toolID, const std::optional<QString>& taskID) const {
    return ownsSubagent(toolID, taskID) || std::any_of(children.cbegin(), children.cend(),
                              [&](const ChatTranscript& c) { return c.hasSubagent(toolID, taskID); });
}

// Finds the direct child under which the event's subagent lives. None means that the event is
// handled here: it names no subagent, the subagent is this transcript's own, or no child knows it.
// The chosen child's apply() asks the same question again, so an event goes down one level at a
// time.
std::optional<QString> ChatTranscript::nestedHolder(const ChatEvent& event) const {
    QString toolID;
    std::optional<QString> taskID;
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, ChatEvent::Assistant> || std::is_same_v<T, ChatEvent::ToolResults> ||
                          std::is_same_v<T, ChatEvent::Notice>) {
                toolID = e.parent.value_or(QString());
            } else if constexpr (std::is_same_v<T, ChatEvent::TaskStarted>) {
                // The start of a nested subagent finds its holder when the agent call came first,
                // since startSubagent() then made the entry in that child. An unknown id stays at
                // this level.
                toolID = e.toolID;
            } else if constexpr (std::is_same_v<T, ChatEvent::TaskProgress> || std::is_same_v<T, ChatEvent::TaskEnded>) {
                toolID = e.toolID;
                taskID = e.taskID;
            } else if constexpr (std::is_same_v<T, ChatEvent::TaskUpdated>) {
                taskID = e.taskID;
            }
        },
        event.value);
    // The cheap tests come first; the walk through the whole tree of children is needed only for
    // an id that is not this transcript's own.
    if ((toolID.isEmpty() && !taskID) || children.isEmpty() || ownsSubagent(toolID, taskID))
        return std::nullopt;
    for (auto it = children.cbegin(); it != children.cend(); ++it) {
        if (it->hasSubagent(toolID, taskID))
            return it.key();
    }
    return std::nullopt;
}

// A tool id gives a valid index, as subagentIndex() adds a missing entry. A task id alone adds
// nothing and may give -1, which callers have to check.
qsizetype ChatTranscript::taskIndex(const QString& toolID, const std::optional<QString>& taskID) {
    if (!toolID.isEmpty())
        return subagentIndex(toolID, std::nullopt);
    if (!taskID)
        return -1;
    // The latest run of the task is the one still going.
    for (qsizetype i = subagents.size() - 1; i >= 0; --i) {
        if (subagents[i].taskID == taskID)
            return i;
    }
    return -1;
}

// Settles the subagent and its tool call together. For a background task this is what ends the
// call, because attach() leaves it running. Without a summary the call keeps the text it has.
void ChatTranscript::endTask(qsizetype at, bool failed) {
    ChatSubagent& s = subagents[at];
    s.status = failed ? ChatSubagent::Status::failed : ChatSubagent::Status::done;
    s.activity.reset();
    const std::optional<QString> summary = s.summary;
    updateCall(s.id, [&](ChatToolCall& call) {
        call.status = failed ? ChatToolCall::Status::failed : ChatToolCall::Status::done;
        if (summary)
            call.resultText = summary;
    });
}

// Finds the entry or appends one, so the result is never negative. An existing entry keeps its
// description. Appending may move the list, so take references into subagents only after this
// call.
qsizetype ChatTranscript::subagentIndex(const QString& toolID, const std::optional<QString>& description) {
    for (qsizetype i = 0; i < subagents.size(); ++i) {
        if (subagents[i].id == toolID)
            return i;
    }
    ChatSubagent s;
    s.id = toolID;
    s.description = description.value_or(QStringLiteral("Subagent"));
    subagents.append(s);
    return subagents.size() - 1;
}

// Applies `change` to the shown call and to its copy in m_finished, so that both stay in step for
// later rebuilds. A call that no message shows is passed over without notice.
void ChatTranscript::updateCall(const QString& id, const std::function<void(ChatToolCall&)>& change) {
    // The latest message that shows the call; every block of the call in it
    // changes, so a call never shows as running beside its finished copy.
    auto holds = [&](const ChatBlock& b) {
        const ChatToolCall* call = b.toolCall();
        return call && call->id == id;
    };
    for (qsizetype m = messages.size() - 1; m >= 0; --m) {
        ChatMessage& message = messages[m];
        if (std::none_of(message.blocks.cbegin(), message.blocks.cend(), holds))
            continue;
        const auto entry = m_finished.find(ChatMessageKey(message.id));
        // Equal pointers mean that both lists share one piece of memory. Emptying the message's
        // list first leaves a single owner, so the loop can change the blocks without copying the
        // list.
        if (entry != m_finished.end() && entry->constData() == message.blocks.constData()) {
            // The message shows its finished list itself: change that list
            // alone, then share it again.
            message.blocks = QList<ChatBlock>();
            for (ChatBlock& b : *entry) {
                if (holds(b))
                    change(*b.toolCall());
            }
            message.blocks = *entry;
        } else {
            for (ChatBlock& b : message.blocks) {
                if (!holds(b))
                    continue;
                change(*b.toolCall());
                // Here the lists differ, as when hidden blocks were left out or some are still
                // streaming, so the changed block is also written over its finished form.
                if (entry == m_finished.end())
                    continue;
                for (ChatBlock& f : *entry) {
                    if (holds(f))
                        f = b;
                }
            }
        }
        noteChange([&](ChatTranscriptChange& note) { note.noteChanged(message.id); });
        return;
    }
}

// Brings a result to the subagent with the same id, if there is one, and to the call. The subagent
// comes first because its report, not the raw text, is what a successful call shows.
void ChatTranscript::attach(const ChatToolResult& result) {
    for (ChatSubagent& s : subagents) {
        if (s.id != result.toolUseID)
            continue;
        // For a background task the result is not the end: subagent and call stay running until
        // endTask() settles them.
        if (result.isAsync || s.isBackground) {
            s.isBackground = true;
            return;
        }
        s.status = result.isError ? ChatSubagent::Status::failed : ChatSubagent::Status::done;
        s.activity.reset();
        // A summary that a task event brought earlier stays; otherwise the bare report goes before
        // the full text.
        if (!s.summary)
            s.summary = result.report ? result.report : result.text;
        // The call shows the subagent's report, not the frame around it
        // that the agent hands to the model.
        if (!result.isError) {
            const std::optional<QString> summary = s.summary;
            updateCall(result.toolUseID, [&](ChatToolCall& call) {
                call.status = ChatToolCall::Status::done;
                call.resultText = summary;
                call.resultImages = result.images;
            });
            return;
        }
        // A failed subagent goes on to the general update below, so its call shows the error text
        // of the result rather than a summary.
        break;
    }
    updateCall(result.toolUseID, [&](ChatToolCall& call) {
        call.status = result.isError ? ChatToolCall::Status::failed : ChatToolCall::Status::done;
        call.resultText = result.text;
        call.resultImages = result.images;
    });
}

// Makes the subagent's entry from the input of the agent call. Input that cannot be parsed counts
// as an empty object, so the entry still exists, with the default description, for the events that
// follow.
void ChatTranscript::startSubagent(const ChatToolCall& call) {
    const QJsonDocument doc = QJsonDocument::fromJson(call.inputJSON.toUtf8());
    const QJsonObject input = doc.isObject() ? doc.object() : QJsonObject();
    const QJsonValue description = input.value(QLatin1String("description"));
    const qsizetype i = subagentIndex(call.id, description.isString() ? std::optional(description.toString())
                                                                      : std::nullopt);
    const QJsonValue type = input.value(QLatin1String("subagent_type"));
    if (type.isString())
        subagents[i].type = type.toString();
    // Only a JSON true counts; a string "true" or a missing key leaves the flag as it is.
    if (input.value(QLatin1String("run_in_background")) == QJsonValue(true))
        subagents[i].isBackground = true;
}

// Applies an event to a subagent's own transcript, which is created on first use, and copies the
// messages up. subagentIndex() makes a missing entry, so a child has a subagent to show it.
void ChatTranscript::child(const QString& toolID, const ChatEvent& event) {
    ChatTranscript& c = children[toolID];
    c.apply(event);
    ChatSubagent& s = subagents[subagentIndex(toolID, std::nullopt)];
    s.messages = c.messages;
    // Until the agent reports an activity, the last tool call in the newest message stands in for
    // it. Once set, it is not replaced here, so later calls do not change it.
    if (!c.messages.isEmpty() && s.status == ChatSubagent::Status::running && !s.activity) {
        const QList<ChatBlock>& blocks = c.messages.last().blocks;
        for (qsizetype i = blocks.size() - 1; i >= 0; --i) {
            if (const ChatToolCall* call = blocks[i].toolCall()) {
                s.activity = call->summary;
                break;
            }
        }
    }
}

// Consumes the event: blocks and user messages are moved out of it. A return inside the visitor
// ends only the handling of this event.
void ChatTranscript::apply(ChatEvent&& event) {
    if (const std::optional<QString> holder = nestedHolder(event)) {
        child(*holder, event);
        return;
    }
    // Names that the agent supplied go before the one derived from the model id.
    auto modelName = [this](const QString& model) {
        return modelNames.contains(model) ? modelNames.value(model) : ChatProtocol::displayName(model);
    };
    std::visit(
        [&](auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, ChatEvent::Initialized>) {
                if (e.version)
                    status.cliVersion = e.version;
                if (e.model) {
                    status.model = e.model;
                    status.modelName = modelName(*e.model);
                }
                if (e.permissionMode)
                    status.permissionMode = e.permissionMode;
                if (e.cwd)
                    status.cwd = e.cwd;
            } else if constexpr (std::is_same_v<T, ChatEvent::ModelNames>) {
                for (auto it = e.names.begin(); it != e.names.end(); ++it) {
                    // The first name given for a model stays.
                    if (!modelNames.contains(it.key()))
                        modelNames.insert(it.key(), it.value());
                }
                // The model may have been set before its name was known, so the shown name is
                // worked out again.
                if (status.model)
                    status.modelName = modelName(*status.model);
            } else if constexpr (std::is_same_v<T, ChatEvent::StreamStart>) {
                // The blocks in partial belong to streamingID alone, so the two change together. A
                // stream for a message that is already known keeps its finished blocks.
                streamingID = e.messageID;
                partial.clear();
                const ChatMessageKey key(e.messageID);
                ensureMessage(key, QDateTime::currentDateTimeUtc());
                rebuild(key);
            } else if constexpr (std::is_same_v<T, ChatEvent::StreamBlock>) {
                if (!streamingID)
                    return;
                // The index gives the block its id and its place, the same as a finished block at
                // that position gets.
                partial[e.index] = e.block.withID(blockID(*streamingID, e.index));
                rebuild(*streamingID);
            } else if constexpr (std::is_same_v<T, ChatEvent::StreamDelta>) {
                if (!streamingID)
                    return;
                // Text for a block that was never opened has nowhere to go and is ignored.
                auto it = partial.find(e.index);
                if (it == partial.end())
                    return;
                const ChatMessageKey key(*streamingID);
                releaseShown(key, it->second.id());
                it->second.append(e.text);
                rebuild(key);
            } else if constexpr (std::is_same_v<T, ChatEvent::Assistant>) {
                if (e.parent) {
                    ChatEvent::Assistant own = e;
                    // The child must see the event as its own. With the parent still set, it would
                    // pass the event to a child of its own, and so on without end.
                    own.parent.reset();
                    child(*e.parent, own);
                    return;
                }
                const ChatMessageKey key(e.messageID);
                ensureMessage(key, e.date);
                QList<ChatBlock>& list = m_finished[key];
                // Marks where the new blocks begin, so that only their agent calls start
                // subagents.
                const qsizetype n = list.size();
                // A message that shows its finished list as it is lets go
                // of it, so that the list grows in place instead of being
                // copied; the rebuild below shares it again.
                if (const qsizetype at = lastIndexOf(key);
                    n > 0 && at >= 0 && messages[at].blocks.constData() == list.constData())
                    messages[at].blocks = QList<ChatBlock>();
                if (n == 0)
                    list.reserve(e.blocks.size());
                for (ChatBlock& b : e.blocks) {
                    // The list's size is the block's place in the message: if a second line's only
                    // block arrives as "m1-0" and one block is finished, it becomes "m1-1".
                    nameBlock(b, e.messageID, list.size());
                    list.append(std::move(b));
                }
                for (qsizetype i = n; i < list.size(); ++i) {
                    if (const ChatBlock& b = std::as_const(list)[i]; isAgentCall(b))
                        startSubagent(*b.toolCall());
                }
                if (e.contextTokens)
                    status.contextTokens = e.contextTokens;
                // Results of earlier calls survive the release above, because the list that was
                // shared carries them itself.
                rebuild(key);
            } else if constexpr (std::is_same_v<T, ChatEvent::ToolResults>) {
                if (e.parent) {
                    child(*e.parent, ChatEvent::ToolResults{e.results, std::nullopt});
                    return;
                }
                for (const ChatToolResult& r : e.results)
                    attach(r);
            } else if constexpr (std::is_same_v<T, ChatEvent::User>) {
                // The running reply is closed before the prompt is added, and it is removed if it
                // has nothing to show.
                endAllStreaming();
                appendMessage(std::move(e.message));
            } else if constexpr (std::is_same_v<T, ChatEvent::Notice>) {
                if (e.parent) {
                    child(*e.parent, ChatEvent::Notice{e.id, e.text, e.date, std::nullopt});
                    return;
                }
                appendMessage(ChatMessage{e.id, ChatMessage::Role::system,
                                          {ChatBlock::text(e.id + QStringLiteral("-text"), e.text)}, e.date, false});
            } else if constexpr (std::is_same_v<T, ChatEvent::TaskStarted>) {
                // The agent call may have made this entry already. Fields missing from the event
                // leave its values alone, but the background flag is taken over in any case.
                ChatSubagent& s = subagents[subagentIndex(e.toolID, e.description)];
                if (e.taskID)
                    s.taskID = e.taskID;
                if (e.description)
                    s.description = *e.description;
                if (e.type)
                    s.type = e.type;
                s.isBackground = e.background;
            } else if constexpr (std::is_same_v<T, ChatEvent::TaskProgress>) {
                const qsizetype at = taskIndex(e.toolID, e.taskID);
                if (at < 0)
                    return;
                ChatSubagent& s = subagents[at];
                if (e.activity)
                    s.activity = e.activity;
                // The counts are totals that replace the old ones; they are not added up.
                if (e.toolUses)
                    s.toolUses = *e.toolUses;
                if (e.tokens)
                    s.tokens = *e.tokens;
            } else if constexpr (std::is_same_v<T, ChatEvent::TaskEnded>) {
                const qsizetype at = taskIndex(e.toolID, e.taskID);
                if (at < 0)
                    return;
                // An end without a report keeps what an update said went wrong.
                if (e.summary)
                    subagents[at].summary = e.summary;
                endTask(at, e.failed);
            } else if constexpr (std::is_same_v<T, ChatEvent::TaskUpdated>) {
                // An update carries only a task id, so one for an unknown task is ignored and
                // makes no entry.
                const qsizetype at = taskIndex(QString(), e.taskID);
                if (at < 0)
                    return;
                ChatSubagent& s = subagents[at];
                if (e.description)
                    s.description = *e.description;
                if (e.background)
                    s.isBackground = *e.background;
                // Three cases: no value means the task goes on, false that it is done, true that
                // it failed.
                if (!e.failed)
                    return;
                // A failed task's error stands as its report until one
                // comes; a report that came first stays.
                if (*e.failed && !s.summary)
                    s.summary = e.error;
                endTask(at, *e.failed);
            } else if constexpr (std::is_same_v<T, ChatEvent::Result>) {
                finishTurn();
                if (e.costUSD) {
                    // The cost replaces that of the earlier results of this run, while tokens are
                    // added up. With an earlier cost of 0.50, results of 0.10 and then 0.25 show
                    // 0.75, not 0.85.
                    runCost = *e.costUSD;
                    status.costUSD = earlierCost + *e.costUSD;
                }
                if (e.tokens)
                    status.totalTokens = ChatProtocol::addTokens(status.totalTokens, *e.tokens);
                std::optional<qint64> window;
                if (status.model) {
                    if (e.contextWindows.contains(*status.model)) {
                        window = e.contextWindows.value(*status.model);
                    } else {
                        // Of several keys that prefix the model id, the longest is the most specific.
                        qsizetype best = -1;
                        // For the model "abc-2-x" the keys "abc" and "abc-2" both fit, and "abc-2"
                        // wins with length 5 over 3.
                        for (auto it = e.contextWindows.begin(); it != e.contextWindows.end(); ++it) {
                            if (status.model->startsWith(it.key()) && it.key().size() > best) {
                                best = it.key().size();
                                window = it.value();
                            }
                        }
                    }
                }
                // With no matching key and no window known so far, the largest one stands in until
                // a later result has a match.
                if (!window && !status.contextWindow && !e.contextWindows.isEmpty())
                    window = *std::max_element(e.contextWindows.begin(), e.contextWindows.end());
                if (window && !status.contextWindowReported)
                    status.contextWindow = window;
            } else if constexpr (std::is_same_v<T, ChatEvent::Capabilities>) {
                if (e.capabilities.version)
                    status.cliVersion = e.capabilities.version;
                if (e.capabilities.permissionMode)
                    status.permissionMode = e.capabilities.permissionMode;
            } else if constexpr (std::is_same_v<T, ChatEvent::PermissionModeChanged>) {
                status.permissionMode = e.mode;
            } else if constexpr (std::is_same_v<T, ChatEvent::StreamStop>) {
                if (streamingID)
                    endStreaming(*streamingID);
            }
        },
        event.value);
}

void ChatTranscript::prepend(ChatTranscript&& earlier) {
    // A transcript that already has content needs merging, which the copying overload does; an
    // empty one can simply take over the lists.
    if (!messages.isEmpty() || !m_finished.isEmpty() || !subagents.isEmpty()) {
        prepend(std::as_const(earlier));
        return;
    }
    // Counted before the move below empties the earlier list.
    noteChange([&](ChatTranscriptChange& change) { change.prepended += earlier.messages.size(); });
    messages = std::move(earlier.messages);
    m_finished = std::move(earlier.m_finished);
    // The positions the earlier transcript indexed are the same here.
    m_index = std::move(earlier.m_index);
    m_indexed = std::exchange(earlier.m_indexed, 0);
    subagents = std::move(earlier.subagents);
    if (!status.contextTokens)
        status.contextTokens = earlier.status.contextTokens;
}

// Puts an earlier transcript in front of this one, with the version here winning for an id that
// both have. Earlier messages a, b before b, c give a, b, c with this transcript's b, and one
// message counts as prepended.
void ChatTranscript::prepend(const ChatTranscript& earlier) {
    QSet<QString> live;
    for (const ChatMessage& m : messages)
        live.insert(m.id);
    QList<ChatMessage> merged;
    for (const ChatMessage& m : earlier.messages) {
        if (!live.contains(m.id))
            merged.append(m);
    }
    noteChange([&](ChatTranscriptChange& change) { change.prepended += merged.size(); });
    merged += messages;
    messages = std::move(merged);
    // The messages that were here have moved back, so no cached position holds.
    m_index.clear();
    m_indexed = 0;

    for (auto it = earlier.m_finished.begin(); it != earlier.m_finished.end(); ++it) {
        if (!m_finished.contains(it.key()))
            m_finished.insert(it.key(), it.value());
    }

    QSet<QString> liveAgents;
    for (const ChatSubagent& s : subagents)
        liveAgents.insert(s.id);
    QList<ChatSubagent> agents;
    for (const ChatSubagent& s : earlier.subagents) {
        if (!liveAgents.contains(s.id))
            agents.append(s);
    }
    // Earlier subagents go in front, because taskIndex() searches from the end for the latest run
    // of a task.
    agents += subagents;
    subagents = std::move(agents);

    // A token count that is already here is the newer one, so the earlier one only fills a gap.
    if (!status.contextTokens)
        status.contextTokens = earlier.status.contextTokens;
}

} // namespace kestro
