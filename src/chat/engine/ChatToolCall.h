#pragma once

#include "chat/engine/ChatEdit.h"
#include "chat/engine/ChatImage.h"

#include <QList>
#include <QString>

#include <optional>

namespace kestro {

// One tool call of the assistant, with its result once it arrived.
// `noResult`: the turn that made the call ended and no result came for it
// (the user interrupted it, or the agent moved on); a result that still
// comes settles it as usual.
struct ChatToolCall {
    enum class Status { running, done, failed, noResult };

    QString id;
    QString name;
    QString inputJSON;
    QString summary;
    Status status = Status::running;
    std::optional<QString> resultText;
    QList<ChatImage> resultImages;
    std::optional<QString> filePath;
    QList<ChatEdit> edits;

    bool operator==(const ChatToolCall&) const = default;
};

} // namespace kestro
