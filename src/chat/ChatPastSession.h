#pragma once

#include <QDateTime>
#include <QString>

namespace kestro {

// One earlier conversation of a project, as the resume list shows it.
struct ChatPastSession {
    // The session id in lower case, as the agent writes it.
    QString id;
    // Never empty.
    QString title;
    // When its transcript last changed.
    QDateTime date;

    bool operator==(const ChatPastSession&) const = default;
};

} // namespace kestro
