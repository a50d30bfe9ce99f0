#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace kestro {

// The agent's answer to a status request: titled sections of labelled values.
struct ChatStatusReport {
    struct Row {
        QString label;
        QString value;
        bool operator==(const Row&) const = default;
    };
    struct Section {
        QString title;
        QList<Row> rows;
        bool operator==(const Section&) const = default;
    };

    QList<Section> sections;

    // Reads the answer's payload; never fails.
    static ChatStatusReport from(const QJsonObject& reply);

    bool operator==(const ChatStatusReport&) const = default;
};

} // namespace kestro
