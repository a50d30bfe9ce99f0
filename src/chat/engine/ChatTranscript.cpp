#include "chat/engine/ChatTranscript.h"

#include "chat/engine/ChatProtocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace kestro {

namespace {

bool isAgentCall(const ChatBlock& block) {
    const ChatToolCall* call = block.toolCall();
    return call && (call->name == u"Agent" || call->name == u"Task");
}

QString blockID(const QString& messageID, qsizetype index) { return messageID + u'-' + QString::number(index); }

} // namespace

qsizetype ChatTranscript::lastIndexOf(const QString& id) {
    // Most often the message that events name is the newest.
    if (!messages.isEmpty() && messages.last().id == id)
        return messages.size() - 1;
    if (m_indexed > messages.size()) {
        m_index.clear();
        m_indexed = 0;
    }
    for (; m_indexed < messages.size(); ++m_indexed)
        m_index.insert(messages[m_indexed].id, m_indexed);
    const qsizetype at = m_index.value(id, -1);
    if (at < 0 || messages[at].id == id)
        return at;
    // A message was replaced from outside: search, and index afresh next time.
    m_index.clear();
    m_indexed = 0;
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        if (messages[i].id == id)
            return i;
    }
    return -1;
}

void ChatTranscript::appendMessage(ChatMessage message) {
    noteChange([&](ChatTranscriptChange& change) { change.noteAppended(message.id); });
    messages.append(std::move(message));
}

void ChatTranscript::ensureMessage(const QString& id, const QDateTime& date) {
    if (lastIndexOf(id) >= 0)
        return;
    appendMessage(ChatMessage{id, ChatMessage::Role::assistant, {}, date, false});
}

QList<ChatBlock> ChatTranscript::combined(const QString& id) const {
    QList<ChatBlock> blocks = finished.value(id);
    if (streamingID == id && !partial.empty()) {
        const qsizetype count = blocks.size();
        for (auto it = partial.lower_bound(count); it != partial.end(); ++it)
            blocks.append(it->second);
    }
    return blocks;
}

void ChatTranscript::rebuild(const QString& id) {
    const qsizetype at = lastIndexOf(id);
    if (at < 0)
        return;
    ChatMessage& message = messages[at];
    QHash<QString, const ChatToolCall*> calls;
    for (const ChatBlock& b : message.blocks) {
        if (const ChatToolCall* call = b.toolCall(); call && !calls.contains(call->id))
            calls.insert(call->id, call);
    }
    QList<ChatBlock> all = combined(id);
    QList<ChatBlock> blocks;
    blocks.reserve(all.size());
    for (ChatBlock& b : all) {
        if (const auto* t = b.as<ChatBlock::Text>(); t && t->text.isEmpty())
            continue;
        if (const auto* t = b.as<ChatBlock::Thinking>(); t && t->text.isEmpty())
            continue;
        if (ChatToolCall* call = b.toolCall()) {
            if (const ChatToolCall* old = calls.value(call->id)) {
                if (old->status != ChatToolCall::Status::running || old->resultText || !old->resultImages.isEmpty()) {
                    call->status = old->status;
                    call->resultText = old->resultText;
                    call->resultImages = old->resultImages;
                }
            }
        }
        blocks.append(std::move(b));
    }
    message.blocks = std::move(blocks);
    message.isStreaming = streamingID == id;
    noteChange([&](ChatTranscriptChange& change) { change.noteChanged(id); });
    if (message.isStreaming)
        m_marked.insert(id);
    else
        dropIfEmpty(at);
}

void ChatTranscript::dropIfEmpty(qsizetype at) {
    // A reply that ended with nothing to show (a refused one) is not shown;
    // its finished blocks stay, should more of it arrive.
    if (messages[at].role != ChatMessage::Role::assistant || !messages[at].blocks.isEmpty() ||
        messages[at].isStreaming)
        return;
    noteChange([&](ChatTranscriptChange& change) { change.noteRemoved(messages[at].id); });
    messages.removeAt(at);
    m_index.clear();
    m_indexed = 0;
}

void ChatTranscript::endStreaming(const QString& id) {
    QList<ChatBlock> blocks = finished.value(id);
    const qsizetype count = blocks.size();
    for (auto it = partial.lower_bound(count); it != partial.end(); ++it)
        blocks.append(it->second);
    finished.insert(id, blocks);
    streamingID.reset();
    partial.clear();
    rebuild(id);
}

void ChatTranscript::endAllStreaming() {
    if (streamingID)
        endStreaming(*streamingID);
    for (const QString& id : std::as_const(m_marked)) {
        const qsizetype i = lastIndexOf(id);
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

void ChatTranscript::updateCall(const QString& id, const std::function<void(ChatToolCall&)>& change) {
    // The latest message that shows the call; every block of the call in it
    // changes, so a call never shows as running beside its finished copy.
    for (qsizetype m = messages.size() - 1; m >= 0; --m) {
        bool found = false;
        for (ChatBlock& b : messages[m].blocks) {
            ChatToolCall* call = b.toolCall();
            if (!call || call->id != id)
                continue;
            change(*call);
            found = true;
            auto entry = finished.find(messages[m].id);
            if (entry == finished.end())
                continue;
            for (ChatBlock& f : *entry) {
                if (const ChatToolCall* kept = f.toolCall(); kept && kept->id == id)
                    f = b;
            }
        }
        if (found) {
            noteChange([&](ChatTranscriptChange& change) { change.noteChanged(messages[m].id); });
            return;
        }
    }
}

void ChatTranscript::attach(const ChatToolResult& result) {
    for (ChatSubagent& s : subagents) {
        if (s.id != result.toolUseID)
            continue;
        if (result.isAsync || s.isBackground) {
            s.isBackground = true;
            return;
        }
        s.status = result.isError ? ChatSubagent::Status::failed : ChatSubagent::Status::done;
        s.activity.reset();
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
        break;
    }
    updateCall(result.toolUseID, [&](ChatToolCall& call) {
        call.status = result.isError ? ChatToolCall::Status::failed : ChatToolCall::Status::done;
        call.resultText = result.text;
        call.resultImages = result.images;
    });
}

void ChatTranscript::startSubagent(const ChatToolCall& call) {
    const QJsonDocument doc = QJsonDocument::fromJson(call.inputJSON.toUtf8());
    const QJsonObject input = doc.isObject() ? doc.object() : QJsonObject();
    const QJsonValue description = input.value(QLatin1String("description"));
    const qsizetype i = subagentIndex(call.id, description.isString() ? std::optional(description.toString())
                                                                      : std::nullopt);
    const QJsonValue type = input.value(QLatin1String("subagent_type"));
    if (type.isString())
        subagents[i].type = type.toString();
    if (input.value(QLatin1String("run_in_background")) == QJsonValue(true))
        subagents[i].isBackground = true;
}

void ChatTranscript::child(const QString& toolID, const ChatEvent& event) {
    ChatTranscript& c = children[toolID];
    c.apply(event);
    ChatSubagent& s = subagents[subagentIndex(toolID, std::nullopt)];
    s.messages = c.messages;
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

void ChatTranscript::apply(const ChatEvent& event) {
    auto modelName = [this](const QString& model) {
        return modelNames.contains(model) ? modelNames.value(model) : ChatProtocol::displayName(model);
    };
    std::visit(
        [&](const auto& e) {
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
                    if (!modelNames.contains(it.key()))
                        modelNames.insert(it.key(), it.value());
                }
                if (status.model)
                    status.modelName = modelName(*status.model);
            } else if constexpr (std::is_same_v<T, ChatEvent::StreamStart>) {
                streamingID = e.messageID;
                partial.clear();
                ensureMessage(e.messageID, QDateTime::currentDateTimeUtc());
                rebuild(e.messageID);
            } else if constexpr (std::is_same_v<T, ChatEvent::StreamBlock>) {
                if (!streamingID)
                    return;
                partial[e.index] = e.block.withID(blockID(*streamingID, e.index));
                rebuild(*streamingID);
            } else if constexpr (std::is_same_v<T, ChatEvent::StreamDelta>) {
                if (!streamingID)
                    return;
                auto it = partial.find(e.index);
                if (it == partial.end())
                    return;
                it->second = it->second.appending(e.text);
                rebuild(*streamingID);
            } else if constexpr (std::is_same_v<T, ChatEvent::Assistant>) {
                if (e.parent) {
                    ChatEvent::Assistant own = e;
                    own.parent.reset();
                    child(*e.parent, own);
                    return;
                }
                ensureMessage(e.messageID, e.date);
                QList<ChatBlock>& list = finished[e.messageID];
                const qsizetype n = list.size();
                for (qsizetype i = 0; i < e.blocks.size(); ++i) {
                    const ChatBlock& b = e.blocks[i];
                    list.append(b.toolCall() ? b : b.withID(blockID(e.messageID, n + i)));
                }
                for (const ChatBlock& b : e.blocks) {
                    if (isAgentCall(b))
                        startSubagent(*b.toolCall());
                }
                if (e.contextTokens)
                    status.contextTokens = e.contextTokens;
                rebuild(e.messageID);
            } else if constexpr (std::is_same_v<T, ChatEvent::ToolResults>) {
                if (e.parent) {
                    child(*e.parent, ChatEvent::ToolResults{e.results, std::nullopt});
                    return;
                }
                for (const ChatToolResult& r : e.results)
                    attach(r);
            } else if constexpr (std::is_same_v<T, ChatEvent::User>) {
                endAllStreaming();
                appendMessage(e.message);
            } else if constexpr (std::is_same_v<T, ChatEvent::Notice>) {
                if (e.parent) {
                    child(*e.parent, ChatEvent::Notice{e.id, e.text, e.date, std::nullopt});
                    return;
                }
                appendMessage(ChatMessage{e.id, ChatMessage::Role::system,
                                          {ChatBlock::text(e.id + QStringLiteral("-text"), e.text)}, e.date, false});
            } else if constexpr (std::is_same_v<T, ChatEvent::TaskStarted>) {
                ChatSubagent& s = subagents[subagentIndex(e.toolID, e.description)];
                if (e.taskID)
                    s.taskID = e.taskID;
                if (e.description)
                    s.description = *e.description;
                if (e.type)
                    s.type = e.type;
                s.isBackground = e.background;
            } else if constexpr (std::is_same_v<T, ChatEvent::TaskProgress>) {
                ChatSubagent& s = subagents[subagentIndex(e.toolID, std::nullopt)];
                if (e.activity)
                    s.activity = e.activity;
                if (e.toolUses)
                    s.toolUses = *e.toolUses;
                if (e.tokens)
                    s.tokens = *e.tokens;
            } else if constexpr (std::is_same_v<T, ChatEvent::TaskEnded>) {
                ChatSubagent& s = subagents[subagentIndex(e.toolID, std::nullopt)];
                s.status = e.failed ? ChatSubagent::Status::failed : ChatSubagent::Status::done;
                s.summary = e.summary;
                s.activity.reset();
                updateCall(e.toolID, [&](ChatToolCall& call) {
                    call.status = e.failed ? ChatToolCall::Status::failed : ChatToolCall::Status::done;
                    if (e.summary)
                        call.resultText = e.summary;
                });
            } else if constexpr (std::is_same_v<T, ChatEvent::Result>) {
                finishTurn();
                if (e.costUSD) {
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
                        for (auto it = e.contextWindows.begin(); it != e.contextWindows.end(); ++it) {
                            if (status.model->startsWith(it.key()) && it.key().size() > best) {
                                best = it.key().size();
                                window = it.value();
                            }
                        }
                    }
                }
                if (!window && !status.contextWindow && !e.contextWindows.isEmpty())
                    window = *std::max_element(e.contextWindows.begin(), e.contextWindows.end());
                if (window)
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
    m_index.clear();
    m_indexed = 0;

    for (auto it = earlier.finished.begin(); it != earlier.finished.end(); ++it) {
        if (!finished.contains(it.key()))
            finished.insert(it.key(), it.value());
    }

    QSet<QString> liveAgents;
    for (const ChatSubagent& s : subagents)
        liveAgents.insert(s.id);
    QList<ChatSubagent> agents;
    for (const ChatSubagent& s : earlier.subagents) {
        if (!liveAgents.contains(s.id))
            agents.append(s);
    }
    agents += subagents;
    subagents = std::move(agents);

    if (!status.contextTokens)
        status.contextTokens = earlier.status.contextTokens;
}

} // namespace kestro
