#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace kestro {

// A pending question of the agent, held until the user answers.
struct ChatQuestion {
    struct Option {
        QString label;
        std::optional<QString> detail;
        bool operator==(const Option&) const = default;
    };
    struct Item {
        std::optional<QString> header;
        QString question;
        QList<Option> options;
        bool multiSelect = false;
        bool operator==(const Item&) const = default;
    };

    QString id;
    QList<Item> items;
    std::optional<QString> toolUseID;

    bool operator==(const ChatQuestion&) const = default;
};

} // namespace kestro
