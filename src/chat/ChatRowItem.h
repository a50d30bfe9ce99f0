#pragma once

#include "chat/engine/ChatBlock.h"
#include "chat/engine/ChatToolCall.h"

#include <QList>
#include <QString>

#include <variant>

namespace kestro {

// One row of an assistant message: a block shown on its own, or a run of
// two or more consecutive calls of one foldable tool (ToolRun::foldable)
// shown as one group. A lone foldable call is a block row under the call's
// id; once a second call joins it the row becomes a group known as "group-"
// and the first call's id, which further calls keep.
struct ChatRowItem {
    struct Tools {
        QString id;
        QList<ChatToolCall> calls;
        bool operator==(const Tools&) const = default;
    };

    std::variant<ChatBlock, Tools> value;

    const ChatBlock* block() const { return std::get_if<ChatBlock>(&value); }
    const Tools* tools() const { return std::get_if<Tools>(&value); }
    // The row's identity in the message.
    QString id() const;

    // The rows of one message's blocks, in order; runs form within the
    // message only.
    static QList<ChatRowItem> items(const QList<ChatBlock>& blocks);

    bool operator==(const ChatRowItem&) const = default;
};

} // namespace kestro
