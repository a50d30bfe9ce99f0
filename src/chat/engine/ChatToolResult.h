#pragma once

#include "chat/engine/ChatImage.h"

#include <QList>
#include <QString>

#include <optional>

namespace kestro {

// The result of one tool call as the agent reports it in a user line.
struct ChatToolResult {
    QString toolUseID;
    std::optional<QString> text;
    QList<ChatImage> images;
    bool isError = false;
    bool isAsync = false;
    // What a subagent handed back, without the frame the agent puts around
    // it for the model; none for other tools.
    std::optional<QString> report;

    bool operator==(const ChatToolResult&) const = default;
};

} // namespace kestro
