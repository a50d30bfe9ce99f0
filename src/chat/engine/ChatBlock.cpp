#include "chat/engine/ChatBlock.h"

namespace kestro {

QString ChatBlock::id() const {
    return std::visit(
        [](const auto& c) -> QString {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, Tool>)
                return c.call.id;
            else
                return c.id;
        },
        value);
}

ChatBlock ChatBlock::withID(const QString& id) const& { return ChatBlock(*this).withID(id); }

ChatBlock ChatBlock::withID(const QString& id) && {
    std::visit(
        [&](auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (!std::is_same_v<T, Tool>)
                c.id = id;
        },
        value);
    return std::move(*this);
}

ChatBlock ChatBlock::appending(const QString& delta) const {
    ChatBlock copy = *this;
    copy.append(delta);
    return copy;
}

void ChatBlock::append(const QString& delta) {
    std::visit(
        [&](auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, Text> || std::is_same_v<T, Thinking>)
                c.text += delta;
            else if constexpr (std::is_same_v<T, Tool>)
                c.call.inputJSON += delta;
        },
        value);
}

} // namespace kestro
