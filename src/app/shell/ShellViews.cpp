#include "app/shell/ShellViews.h"

#include "app/Workspace.h"
#include "app/shell/AttentionWiring.h"
#include "app/shell/CommandTable.h"
#include "app/shell/EditorArea.h"
#include "app/shell/LiveChat.h"
#include "app/shell/LiveChatCommands.h"
#include "app/shell/MainWindow.h"
#include "menubar/views/MenuBarController.h"
#include "app/shell/OpenPanel.h"
#include "app/shell/SidebarView.h"
#include "app/shell/SpaceBar.h"
#include "app/shell/SpaceViews.h"
#include "app/shell/UsageCard.h"
#include "attention/ClaudeUsage.h"
#include "chat/ChatVoice.h"
#include "chat/VoiceChat.h"
#include "chat/views/ChatComposer.h"
#include "chat/views/ChatComposerTextView.h"
#include "chat/views/ChatLinks.h"
#include "chat/views/ChatView.h"
#include "console/views/ChatPaneContent.h"
#include "console/views/KestroTerminalView.h"
#include "console/views/TerminalPanelView.h"
#include "kit/Bind.h"
#include "kit/FollowFocusIntent.h"
#include "kit/Zoom.h"
#include "menubar/views/AttentionList.h"
#include "menubar/views/AttentionPill.h"
#include "platform/Defaults.h"
#include "platform/Reveal.h"
#include "projects/ProjectsLibrary.h"
#include "projects/views/FolderOverview.h"
#include "projects/views/ProjectsHome.h"
#include "projects/views/WelcomeView.h"

#include <QMessageBox>

namespace kestro {

namespace {

QWidget* sidebar(Workspace& workspace, QWidget* parent) {
    auto* view = new SidebarView(workspace, Zoom::shared(), SidebarDesktop::live(), parent);
    view->setTop(new AttentionList(ClaudeAttention::shared(), AttentionWiring::revealHost(workspace)));
    view->addToFoot(new UsageCard(ClaudeUsage::shared(), Defaults::standard(), Zoom::shared()));
    view->addToFoot(new SpaceBar(workspace));
    return view;
}

// The host's one projects library, made when the home is first shown (a
// space app never shows the home).
ProjectsLibrary& hostLibrary() {
    static ProjectsLibrary* library = [] {
        ProjectsLibrary::Environment environment;
        environment.chooseFolder = [](const QString& startIn) {
            return OpenPanel::chooseFolder(startIn, QStringLiteral("Use This Folder"),
                                           QStringLiteral("Choose the folder that holds your projects."));
        };
        environment.alert = [](const QString& message, const QString& details) {
            QMessageBox box(QMessageBox::Warning, message, message, QMessageBox::Ok, MainWindow::current());
            box.setTextFormat(Qt::PlainText);
            box.setInformativeText(details);
            box.exec();
        };
        auto* made = new ProjectsLibrary(std::move(environment));
        made->setParent(qApp);
        return made;
    }();
    return *library;
}

QWidget* projectsHome(Workspace& workspace, QWidget* parent) {
    ProjectsHome::Actions actions;
    actions.openFolder = [&workspace](const QString& folder) { workspace.openFolder(folder); };
    actions.createProject = [&workspace](const QString& parent) { return workspace.createProject(parent); };
    actions.presentOpenPanel = [&workspace] { workspace.presentOpenPanel(); };
    actions.clearRecents = [&workspace] { workspace.clearRecentFolders(); };
    actions.shown = [] { MenuBarController::openWindow = [] { MainWindow::showMain(); }; };
    return new ProjectsHome(hostLibrary(), Defaults::standard(), std::move(actions), parent);
}

} // namespace

ProjectsLibrary& liveProjectsLibrary() { return hostLibrary(); }

QWidget* liveFolderOverview(Workspace& workspace, QWidget* parent) {
    // The ways to the console beside the new file, through the menus' own
    // items: the keys shown are the ones that work.
    const QList<FolderOverview::Command> commands{
        {QStringLiteral("New Claude Chat"), CommandTable::name(CommandID::newClaudeChat)},
        {QStringLiteral("New Terminal"), CommandTable::name(CommandID::newShellBeside)},
    };
    auto* view = new FolderOverview([&workspace] { workspace.createFile(); }, commands, parent);
    bind(&workspace.projectTree(), &ProjectTree::rootChanged, view,
         [view](ProjectTree& tree) { view->setFolder(tree.root() ? tree.folder() : QString()); });
    return view;
}

QWidget* liveWelcome(Workspace& workspace, QWidget* parent) {
    WelcomeView::Actions actions;
    actions.presentOpenPanel = [&workspace] { workspace.presentOpenPanel(); };
    actions.openFolder = [&workspace](const QString& folder) { workspace.openFolder(folder); };
    auto* view = new WelcomeView(std::move(actions), parent);
    bind(&workspace, &Workspace::recentFoldersChanged, view,
         [view](Workspace& w) { view->setRecentFolders(w.recentFolders()); });
    return view;
}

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
        view->context()->setMediaRoutes(
            {[&workspace](const QUrl& url) { workspace.openTabs().openBrowserTab(url); }, Opener::standard(),
             Reveal::inFileManager});
        // The console asks for the composer through the pane's intent, also
        // while the pane is out of sight.
        followFocusIntent(view->composer(), chat.focusIntent());
        view->chatComposer()->setChooser(&OpenPanel::chooseAttachments);
        return view;
    });
    // Web addresses Ctrl+clicked in a terminal pane open as the shell
    // bridge opens the links its programs hand over: as browser tabs.
    KestroTerminalView::setLinkOpener([&workspace](const QUrl& url) { workspace.openTabs().openBrowserTab(url); });
    RootView::Views views;
    views.projectsHome = [&workspace](QWidget* parent) { return projectsHome(workspace, parent); };
    views.sidebar = [&workspace](QWidget* parent) { return sidebar(workspace, parent); };
    views.attentionPill = [&workspace](QWidget* parent) {
        return new AttentionPill(ClaudeAttention::shared(), AttentionWiring::revealHost(workspace), parent);
    };
    views.detail.editorArea = [&workspace](QWidget* parent) {
        return new EditorArea(workspace.openTabs(), workspace.projectTree(), Opener::standard(), parent,
                              [&workspace] { return workspace.root() ? workspace.root()->url() : QString(); });
    };
    views.detail.folderOverview = [&workspace](QWidget* parent) { return liveFolderOverview(workspace, parent); };
    views.detail.welcome = [&workspace](QWidget* parent) { return liveWelcome(workspace, parent); };
    views.detail.console = [&workspace](QWidget* parent) { return new TerminalPanelView(workspace.terminal(), parent); };
    addSpaceViews(views, workspace);
    return views;
}

} // namespace kestro
