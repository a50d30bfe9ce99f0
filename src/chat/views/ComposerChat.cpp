#include "chat/views/ComposerChat.h"

#include "chat/ChatDraft.h"
#include "chat/engine/ClaudeChat.h"

#include <QPointer>

namespace kestro {

ComposerChat ComposerChat::of(ClaudeChat& chat) {
    QPointer<ClaudeChat> live = &chat;
    return {ChatDraft::peer(chat),
            [live] { return live && live->state().is<ClaudeChat::State::Working>(); },
            [live] {
                if (live)
                    live->interrupt();
            },
            [live](QObject* receiver, std::function<void()> changed) {
                if (!live)
                    return;
                QObject::connect(live, &ClaudeChat::stateChanged, receiver, changed);
                QObject::connect(live, &ClaudeChat::commandsChanged, receiver, changed);
            }};
}

} // namespace kestro
