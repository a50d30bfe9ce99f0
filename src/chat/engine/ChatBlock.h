#pragma once

#include "chat/engine/ChatImage.h"
#include "chat/engine/ChatToolCall.h"

#include <QString>

#include <type_traits>
#include <variant>

namespace kestro {

// One block of a message: markdown text, visible reasoning, an image or a
// tool call with its result.
class ChatBlock {
public:
    struct Text {
        QString id;
        QString text;
        bool operator==(const Text&) const = default;
    };
    struct Thinking {
        QString id;
        QString text;
        bool operator==(const Thinking&) const = default;
    };
    struct Image {
        QString id;
        ChatImage image;
        bool operator==(const Image&) const = default;
    };
    struct Tool {
        ChatToolCall call;
        bool operator==(const Tool&) const = default;
    };
    using Case = std::variant<Text, Thinking, Image, Tool>;

    ChatBlock() = default;
    template <typename T>
        requires(!std::is_same_v<std::decay_t<T>, ChatBlock>)
    ChatBlock(T c) : value(std::move(c)) {}

    static ChatBlock text(QString id, QString text) { return Text{std::move(id), std::move(text)}; }
    static ChatBlock thinking(QString id, QString text) { return Thinking{std::move(id), std::move(text)}; }
    static ChatBlock image(QString id, ChatImage image) { return Image{std::move(id), std::move(image)}; }
    static ChatBlock tool(ChatToolCall call) { return Tool{std::move(call)}; }

    // The identity of the block; for a tool call, the call's id.
    QString id() const;

    // The same content under another id; a tool call keeps its own.
    ChatBlock withID(const QString& id) const&;
    ChatBlock withID(const QString& id) &&;
    // Streamed text added to the end of the text, or of a call's input.
    ChatBlock appending(const QString& delta) const;
    // The same, in place: a text that nothing else shares grows without
    // being copied.
    void append(const QString& delta);

    const ChatToolCall* toolCall() const { return std::get_if<Tool>(&value) ? &std::get<Tool>(value).call : nullptr; }
    ChatToolCall* toolCall() { return std::get_if<Tool>(&value) ? &std::get<Tool>(value).call : nullptr; }
    template <typename T> const T* as() const { return std::get_if<T>(&value); }

    bool operator==(const ChatBlock&) const = default;

    Case value;
};

} // namespace kestro
