#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestro {

// One agent waiting for the user, as the attention tracker publishes it.
struct AttentionItem {
    QString id;      // the pane key, the attention file's name
    QString project; // the project folder, standardized
    QString message;
    QDateTime since; // when it started waiting
    std::optional<QString> detail;
    QStringList options; // option labels of the agent's first question
    QString kind;        // "Question", "Permission" or the question's header
    bool operator==(const AttentionItem&) const = default;
};

} // namespace kestro
