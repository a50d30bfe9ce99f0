#pragma once

#include <variant>

namespace kestro {

// A key routed to the cards above a chat's composer: the arrows, Return,
// Escape, or a digit key with its number.
struct ChatKey {
    enum class Kind { Up, Down, Return, Escape, Digit };
    Kind kind = Kind::Return;
    int digit = 0;

    static ChatKey up() { return {Kind::Up, 0}; }
    static ChatKey down() { return {Kind::Down, 0}; }
    static ChatKey enter() { return {Kind::Return, 0}; }
    static ChatKey escape() { return {Kind::Escape, 0}; }
    static ChatKey number(int n) { return {Kind::Digit, n}; }

    bool operator==(const ChatKey&) const = default;
};

// Which card a key may go to; none means each in this order.
enum class ChatKeyTarget { Panel, Permission, Question };

} // namespace kestro
