/*
 * Turns the agent's state words into one of four phases; only the off group clears the session
 * URL, so a reconnect or a failure keeps it, and the detail counts for a failure alone.
 */
#include "chat/engine/ChatRemoteControl.h"

namespace kestro {

void ChatRemoteControl::apply(const QString& state, const std::optional<QString>& detail) {
    if (state == u"ready" || state == u"disconnected") {
        phase = On{false};
    } else if (state == u"connected") {
        phase = On{true};
    } else if (state == u"connecting" || state == u"reconnecting") {
        phase = Starting{};
    } else if (state == u"failed") {
        phase = Failed{detail.value_or(QStringLiteral("Remote Control stopped"))};
    } else if (state == u"off" || state == u"disabled" || state == u"closed") {
        phase = Off{};
        sessionURL.reset();
    }
}

} // namespace kestro
