#pragma once

#include <QString>

namespace kestro {

// The error with which a control request to the agent fails; its
// description is the message itself.
struct ChatControlError {
    QString message;

    QString localizedDescription() const { return message; }
    bool operator==(const ChatControlError&) const = default;
};

} // namespace kestro
