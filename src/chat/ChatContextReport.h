#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kestro {

// The agent's answer to a context request: what fills the context window.
struct ChatContextReport {
    struct Category {
        QString name;
        qint64 tokens = 0;
        // The agent's kind of the category ("used", "deferred", "buffer",
        // "free" ...); "used" when it names none.
        QString kind;
        bool operator==(const Category&) const = default;
    };

    std::optional<QString> model;
    qint64 used = 0;
    // 0 when the agent does not say.
    qint64 window = 0;
    QList<Category> categories;

    // Reads the answer's payload; never fails.
    static ChatContextReport from(const QJsonObject& reply);

    bool operator==(const ChatContextReport&) const = default;
};

} // namespace kestro
