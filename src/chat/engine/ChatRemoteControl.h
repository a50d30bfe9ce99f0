#pragma once

#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

namespace kestro {

// The remote-control state of a chat.
struct ChatRemoteControl {
    struct On {
        bool connected = false;
        bool operator==(const On&) const = default;
    };
    struct Failed {
        QString message;
        bool operator==(const Failed&) const = default;
    };
    struct Off { bool operator==(const Off&) const = default; };
    struct Starting { bool operator==(const Starting&) const = default; };
    using Phase = std::variant<On, Failed, Off, Starting>;

    Phase phase = Off{};
    std::optional<QUrl> sessionURL;
    bool isAvailable = false;

    // Follows one remote-control report of the agent; unknown states change nothing.
    void apply(const QString& state, const std::optional<QString>& detail);

    bool operator==(const ChatRemoteControl&) const = default;
};

} // namespace kestro
