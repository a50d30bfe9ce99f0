#pragma once

#include <QString>

#include <variant>

namespace kestro {

// The state of a chat session (the chat object names it ClaudeChat::State):
// idle, starting, working, waiting for the user, or failed with the text to show.
class ClaudeChatState {
public:
    struct Idle { bool operator==(const Idle&) const = default; };
    struct Starting { bool operator==(const Starting&) const = default; };
    struct Working { bool operator==(const Working&) const = default; };
    struct Waiting { bool operator==(const Waiting&) const = default; };
    struct Failed {
        QString message;
        bool operator==(const Failed&) const = default;
    };

    static ClaudeChatState idle() { return {Idle{}}; }
    static ClaudeChatState starting() { return {Starting{}}; }
    static ClaudeChatState working() { return {Working{}}; }
    static ClaudeChatState waiting() { return {Waiting{}}; }
    static ClaudeChatState failed(QString message) { return {Failed{std::move(message)}}; }

    template <typename T> bool is() const { return std::holds_alternative<T>(value); }
    bool operator==(const ClaudeChatState&) const = default;

    std::variant<Idle, Starting, Working, Waiting, Failed> value;
};

} // namespace kestro
