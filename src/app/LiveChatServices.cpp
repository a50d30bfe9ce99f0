/*
 * Binds the services a chat asks for to the application's real launcher, attention, browser and
 * protocol code. Each member is a small function that forwards its arguments, so nothing is looked
 * up or started while the struct is built; the work happens when the chat calls it.
 */
#include "app/LiveChatServices.h"

#include "attention/ClaudeAttention.h"
#include "attention/ClaudeUsage.h"
#include "attention/Demo.h"
#include "browser/BrowserControl.h"
#include "chat/engine/ChatProtocol.h"
#include "console/ClaudeLauncher.h"
#include "console/PaneEnvironment.h"

namespace kestro {

// Returned by value, and the functions capture nothing, so a copy can outlive this call and have
// members replaced without affecting other copies.
ClaudeChat::Services liveChatServices() {
    ClaudeChat::Services s;
    s.baseCommand = [] { return ClaudeLauncher::baseCommand(); };
    s.hasTranscript = [](const ClaudeSessionID& id) { return ClaudeLauncher::hasTranscript(id); };
    s.environment = [](const QString& pane, const QString& project, const QString& shell) {
        return PaneEnvironment::variables(pane, project, shell);
    };
    s.mcpConfigFlags = [] { return BrowserControl::mcpConfigFlags(); };
    s.installHooks = [] { ClaudeAttention::installHooks(true); };
    s.clearAttention = [](const QString& pane) { ClaudeAttention::clear(pane); };
    // The shared usage model is fetched on each call, not when the struct is filled.
    s.ingestRateLimits = [](const QJsonObject& info, const QDateTime& at) { ClaudeUsage::shared().ingest(info, at); };
    s.demoActive = [] { return Demo::isActive(); };
    s.effort = [](const QString& command, const QUrl& folder) { return ChatProtocol::effort(command, folder); };
    s.loadTranscript = [](const ClaudeSessionID& id) { return ChatProtocol::loadTranscript(id); };
    return s;
}

} // namespace kestro
