/*
 * Holds what is known of one subagent's run, which ChatTranscript fills in bit by bit, finding the
 * entry by its tool call's id or, without one, by the task id.
 */
#pragma once

#include "chat/engine/ChatMessage.h"

#include <QList>
#include <QString>

#include <optional>

namespace kestro {

// One subagent task that an agent tool call started.
struct ChatSubagent {
    enum class Status { running, done, failed };

    QString id;
    std::optional<QString> taskID;
    QString description;
    std::optional<QString> type;
    Status status = Status::running;
    std::optional<QString> activity;
    qint64 toolUses = 0;
    qint64 tokens = 0;
    std::optional<QString> summary;
    // A background task is not ended by its call's result.
    bool isBackground = false;
    QList<ChatMessage> messages;

    bool operator==(const ChatSubagent&) const = default;
};

} // namespace kestro
