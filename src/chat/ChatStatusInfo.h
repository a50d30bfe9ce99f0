#pragma once

#include "attention/UsageLimit.h"
#include "chat/engine/ChatRemoteControl.h"
#include "chat/engine/ChatSessionInfo.h"
#include "chat/engine/ChatSubagent.h"
#include "chat/engine/ClaudeChatState.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace kestro {

class ClaudeChat;
class ClaudeUsage;

// A chat's status at a glance, as its status strip and banner draw it: the
// session's figures, the five-hour window and plan of the account, the
// agent's state and the remote-control state. A value: it keeps copies and
// no reference to its sources. Its users build a new one whenever the chat
// (transcriptChanged, stateChanged, remoteControlChanged) or the usage meter
// (planChanged, sessionChanged) says it changed.
struct ChatStatusInfo {
    // Where the agent works.
    QUrl folder;
    std::optional<QString> version;
    std::optional<QString> modelName;
    std::optional<QString> plan;
    std::optional<QString> permissionMode;
    std::optional<QString> effort;
    std::optional<qint64> contextUsed;
    std::optional<qint64> contextWindow;
    std::optional<double> contextFraction;
    // The used share and the reset of the five-hour window.
    std::optional<double> sessionUsed;
    std::optional<QDateTime> sessionResetsAt;
    QList<ChatSubagent> subagents;
    // In US dollars.
    std::optional<double> cost;
    ClaudeChatState state;
    ChatRemoteControl remoteControl;

    ChatStatusInfo() = default;
    // The status of `chat`, with the plan and five-hour window of `usage`
    // (the application's is ClaudeUsage::shared()). Main thread.
    ChatStatusInfo(const ClaudeChat& chat, const ClaudeUsage& usage);
    // The same from the parts: the chat's folder, its session's figures,
    // subagents, state and remote control, the plan and the five-hour window.
    static ChatStatusInfo from(const QUrl& folder, const ChatSessionInfo& session, const QList<ChatSubagent>& subagents,
                               const ClaudeChatState& state, const ChatRemoteControl& remoteControl,
                               const std::optional<QString>& plan, const std::optional<UsageLimit>& window);

    // A token count in a few characters: "999", "84k", "1.5M".
    static QString tokens(qint64 count);
    // The display name of a model identifier: "claude-opus-4-1-20250805" is
    // "Opus 4.1", "claude-sonnet-4-5[1m]" "Sonnet 4.5".
    static QString displayName(const QString& model);

    bool operator==(const ChatStatusInfo&) const = default;
};

} // namespace kestro
