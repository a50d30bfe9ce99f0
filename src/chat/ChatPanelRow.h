#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace kestro {

// One option of a list card: a model, an effort level, a permission mode or
// an earlier conversation.
struct ChatPanelRow {
    // What picking the row applies: a model value, an effort level, a
    // permission-mode identifier or a session id.
    QString value;
    QString name;
    std::optional<QString> detail;
    // Only earlier conversations carry one.
    std::optional<QDateTime> date;
    // A row that cannot be picked shows dimmed, its detail saying why.
    bool enabled = true;

    bool operator==(const ChatPanelRow&) const = default;
};

} // namespace kestro
