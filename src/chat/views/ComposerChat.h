#pragma once

#include <functional>
#include <memory>

class QObject;

namespace kestro {

class ChatDraftPeer;
class ClaudeChat;

// What a composer reads of its chat and asks of it besides what the draft
// does: whether a turn is under way, stopping it, and word of a change of
// either the state or the commands. `of` answers it from a live chat; tests
// hand in their own.
struct ComposerChat {
    std::shared_ptr<ChatDraftPeer> peer;
    std::function<bool()> isWorking;
    std::function<void()> interrupt;
    // Calls `changed` whenever the chat's state or commands change, for as
    // long as `receiver` lives.
    std::function<void(QObject* receiver, std::function<void()> changed)> watch;

    // Over `chat`, which must outlive what uses it.
    static ComposerChat of(ClaudeChat& chat);
};

} // namespace kestro
