#include "app/shell/AttentionWiring.h"

#include "app/shell/MainWindow.h"
#include "app/Workspace.h"
#include "attention/views/HookAlerts.h"

namespace kestro::AttentionWiring {

ClaudeAttention::RevealHost revealHost(Workspace& workspace) {
    ClaudeAttention::RevealHost host;
    host.rootFolder = [&workspace]() -> std::optional<QString> {
        if (!workspace.root())
            return std::nullopt;
        return workspace.root()->url();
    };
    host.revealPane = [&workspace](const QString& pane) { workspace.revealClaudePane(pane); };
    host.openFolder = [&workspace](const QString& folder) { workspace.openFolder(folder); };
    host.activate = [] { MainWindow::showMain(); };
    return host;
}

void installAlerts() { HookAlerts::install(); }

void start(Workspace& workspace) {
    ClaudeAttention::shared().listenForReveals(revealHost(workspace));
}

} // namespace kestro::AttentionWiring
