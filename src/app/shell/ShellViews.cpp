#include "app/shell/ShellViews.h"

#include "app/Workspace.h"
#include "app/shell/AttentionWiring.h"
#include "app/shell/EditorArea.h"
#include "app/shell/FolderOverview.h"
#include "app/shell/LiveChat.h"
#include "app/shell/LiveChatCommands.h"
#include "app/shell/ProjectsHome.h"
#include "app/shell/SidebarView.h"
#include "app/shell/SpaceBar.h"
#include "app/shell/SpaceViews.h"
#include "app/shell/UsageCard.h"
#include "app/shell/WelcomeView.h"
#include "attention/ClaudeUsage.h"
#include "chat/ChatVoice.h"
#include "chat/VoiceChat.h"
#include "chat/views/ChatComposerTextView.h"
#include "chat/views/ChatLinks.h"
#include "chat/views/ChatView.h"
#include "console/views/ChatPaneContent.h"
#include "console/views/TerminalPanelView.h"
#include "kit/FollowFocusIntent.h"
#include "kit/Zoom.h"
#include "menubar/views/AttentionList.h"
#include "menubar/views/AttentionPill.h"
#include "platform/Defaults.h"

namespace kestro {

namespace {

QWidget* sidebar(Workspace& workspace, QWidget* parent) {
    auto* view = new SidebarView(workspace, Zoom::shared(), SidebarDesktop::live(), parent);
    view->setTop(new AttentionList(ClaudeAttention::shared(), AttentionWiring::revealHost(workspace)));
    view->addToFoot(new UsageCard(ClaudeUsage::shared(), Defaults::standard(), Zoom::shared()));
    view->addToFoot(new SpaceBar(workspace));
    return view;
}

} // namespace

ChatContext::LinkHandler chatLinks(Workspace& workspace, Opener::Function opener) {
    ChatLinks::Routes routes;
    routes.openFile = [&workspace](const QString& path) { workspace.openFile(path); };
    routes.openBrowserTab = [&workspace](const QUrl& url) { workspace.openTabs().openBrowserTab(url); };
    routes.openExternally = opener ? std::move(opener) : Opener::standard();
    return ChatLinks::handler(std::move(routes));
}

RootView::Views liveShellViews(Workspace& workspace) {
    installLiveChatCommands(workspace);
    ChatPaneContent::setMaker([&workspace](PaneChat& chat, QWidget* parent) -> QWidget* {
        auto* live = qobject_cast<LiveChat*>(&chat);
        if (!live)
            return nullptr;
        // The voice is made with the first chat view (it opens the speech
        // engine) and serves every chat's dictation and read-aloud.
        VoiceChat& voice = VoiceChat::shared();
        ChatVoice::setVoice(&voice);
        auto* view = new ChatView(live->chat(), ClaudeUsage::shared(), parent, chatLinks(workspace), &voice);
        // The console asks for the composer through the pane's intent, also
        // while the pane is out of sight.
        followFocusIntent(view->composer(), chat.focusIntent());
        return view;
    });
    RootView::Views views;
    views.projectsHome = [&workspace](QWidget* parent) { return new ProjectsHome(workspace, parent); };
    views.sidebar = [&workspace](QWidget* parent) { return sidebar(workspace, parent); };
    views.attentionPill = [&workspace](QWidget* parent) {
        return new AttentionPill(ClaudeAttention::shared(), AttentionWiring::revealHost(workspace), parent);
    };
    views.detail.editorArea = [&workspace](QWidget* parent) {
        return new EditorArea(workspace.openTabs(), workspace.projectTree(), Opener::standard(), parent,
                              [&workspace] { return workspace.root() ? workspace.root()->url() : QString(); });
    };
    views.detail.folderOverview = [&workspace](QWidget* parent) { return new FolderOverview(workspace, parent); };
    views.detail.welcome = [&workspace](QWidget* parent) { return new WelcomeView(workspace, parent); };
    views.detail.console = [&workspace](QWidget* parent) { return new TerminalPanelView(workspace.terminal(), parent); };
    addSpaceViews(views, workspace);
    return views;
}

} // namespace kestro
