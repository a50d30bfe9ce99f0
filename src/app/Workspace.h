#pragma once

#include "app/FocusAreaKind.h"
#include "app/ProjectFolderError.h"
#include "app/WorkspaceTab.h"
#include "console/ConsoleServices.h"
#include "files/FileNode.h"
#include "platform/ClaudeSessionID.h"
#include "spaces/SpaceTheme.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QTimer;

namespace kestro {

class BrowserTab;
class EditorDocument;
class GitStatus;
class TerminalPanel;

// The sidebar's selection: an open tab, a file or a folder of the tree.
struct SidebarItem {
    enum class Kind { open, file, folder };
    Kind kind = Kind::open;
    QUuid tab;    // open
    QString path; // file, folder

    static SidebarItem open(const QUuid& id) { return {Kind::open, id, {}}; }
    static SidebarItem file(const QString& path) { return {Kind::file, {}, path}; }
    static SidebarItem folder(const QString& path) { return {Kind::folder, {}, path}; }
    bool operator==(const SidebarItem&) const = default;
};

// The model of the project window and the hub that views, menus and the
// application's life cycle talk to. One per process (`shared()`); in a space
// app it holds the project folder with its tabs, file tree and git status,
// in the host no folder. Main thread only.
class Workspace : public QObject {
    Q_OBJECT
public:
    // What the workspace asks of the world outside its model; tests replace
    // the parts they need to answer themselves.
    struct Environment {
        // The folder of this space app; empty in the host.
        std::function<QString()> spaceFolder;
        // Which tab's view holds the keyboard focus.
        std::function<std::optional<QUuid>(const QList<WorkspaceTab>&)> focusedTabID;
        // Gives a tab's view the keyboard focus.
        std::function<void(const WorkspaceTab&)> focusTab;
        // Asks whether unsaved documents may be discarded: the alert's
        // heading and text; true for "Discard Changes".
        std::function<bool(const QString& message, const QString& informative)> confirmDiscard;
        // Hands a folder (or any URL) to the desktop.
        std::function<void(const QUrl&)> openExternally;
        std::function<QDateTime()> now;
        // How the consoles make their sessions and chats.
        std::function<ConsoleServices()> consoleServices;
        // Shows a space app's theme as its window icon.
        std::function<void(const SpaceTheme&, const QString& name)> showSpaceIcon;

        // Which part of the window holds the keyboard focus.
        std::function<std::optional<FocusArea::Area>()> focusArea;
        // The name prompt: the trimmed name, none when cancelled or refused.
        std::function<std::optional<QString>(const QString& title, const QString& message,
                                             const QString& placeholder, const QString& initial)>
            prompt;
        // A modal alert with the one button "OK".
        std::function<void(const QString& heading, const QString& informative)> alert;
        // The open panel: a folder or a file, none when cancelled.
        std::function<std::optional<QString>()> chooseFolderOrFile;
        // Builds and starts a folder's space app, handing it `files`.
        std::function<void(const QString& folder, const QList<QUrl>& files)> launchSpaceApp;
        // Brings the application to the front.
        std::function<void()> activateApp;
        // Quits the application.
        std::function<void()> terminate;
        // Puts plain text on the clipboard.
        std::function<void(const QString&)> copyText;
        // Makes a new browser tab's page follow the browser area's zoom.
        std::function<void(BrowserTab&)> followBrowserZoom;
    };

    // The process's workspace, made on first use with its session restored,
    // in the environment set before that.
    static Workspace& shared();
    // The environment of the process's workspace; set by the application
    // before its first use of shared().
    static void setSharedEnvironment(Environment environment);

    explicit Workspace(bool restoringSession, Environment environment, QObject* parent = nullptr);
    ~Workspace() override;

    // Fields
    const std::optional<FileNode>& root() const { return m_root; }
    const QList<WorkspaceTab>& tabs() const { return m_tabs; }
    const std::optional<QUuid>& activeTabID() const { return m_activeTabID; }
    const std::optional<QUuid>& splitTabID() const { return m_splitTabID; }
    double splitFraction() const { return m_splitFraction; }
    void setSplitFraction(double fraction);
    const QStringList& recentFolders() const { return m_recentFolders; }
    const std::optional<SidebarItem>& sidebarSelection() const { return m_sidebarSelection; }
    void setSidebarSelection(const std::optional<SidebarItem>& item);
    bool isSidebarVisible() const { return m_sidebarVisible; }
    void setSidebarVisible(bool visible);
    const QSet<QString>& expandedFolders() const { return m_expandedFolders; }
    bool isEditingSpace() const { return m_editingSpace; }
    void setEditingSpace(bool editing);
    bool showHiddenFiles() const { return m_showHiddenFiles; }
    void setShowHiddenFiles(bool show);
    bool autosaveEnabled() const { return m_autosaveEnabled; }
    void setAutosaveEnabled(bool enabled);
    GitStatus& git() const { return *m_git; }
    // The console shown in the window: the project's, or an empty one for
    // the home folder in the host.
    TerminalPanel& terminal() const { return *m_terminal; }
    const SpaceTheme& space() const { return m_space; }
    // Takes the new space at once (views follow spaceChanged); with a folder
    // open, its store write and a space app's icon follow once a burst of
    // changes has rested for kSpaceSaveQuietMs.
    void setSpace(const SpaceTheme& theme);
    // Writes a space change that still waits for its quiet moment. Also runs
    // when the space settings close, before the application quits and when
    // the workspace goes.
    void saveSpaceNow();
    static constexpr int kSpaceSaveQuietMs = 150;

    // Settings and tree
    void clearRecentFolders();
    void toggleSidebar();
    void toggleExpanded(const QString& folder);
    void refreshTree();
    QList<EditorDocument*> documents() const;

    // Tabs
    std::optional<WorkspaceTab> activeTab() const;
    std::optional<WorkspaceTab> splitTab() const;
    std::optional<WorkspaceTab> focusedTab() const;
    // Which part of the window holds the keyboard focus, if any.
    std::optional<FocusArea::Area> focusArea() const {
        return m_env.focusArea ? m_env.focusArea() : std::nullopt;
    }
    BrowserTab* visibleBrowser() const;
    BrowserTab* openBrowserTab(const std::optional<QUrl>& url = std::nullopt);
    void activate(WorkspaceTab tab);
    void focus(const WorkspaceTab& tab);
    void close(WorkspaceTab tab);
    void close(const EditorDocument* document);
    void closeOthers(WorkspaceTab kept);
    // At quit, once the session is saved: lets go of every browser tab, so
    // that their pages go before the web profile does. Saves nothing.
    void releaseBrowserTabs();
    void selectAdjacentTab(int offset);
    void openFile(const QString& path);
    bool confirmDiscardingChanges(const QList<EditorDocument*>& documents);
    std::optional<WorkspaceTab> tab(const QUuid& id) const;

    // Folders and projects. A window never switches to another project:
    // another folder opens in its own space app.
    void openFolder(const QString& folder, const QList<QUrl>& files = {});
    void open(const QString& path);
    void presentOpenPanel();
    void closeFolder();
    std::optional<QString> createProject(const QString& parent);
    std::optional<QString> createProject(const QString& name, const QString& parent, bool startingClaude);
    // The new folder's standardized path.
    static std::variant<QString, ProjectFolderError> makeProjectFolder(const QString& name, const QString& parent);
    // Shows the console and focuses the pane with this key: a chat's session
    // id, or the lower-case UUID of a terminal's agent session (else of the
    // terminal session itself).
    void revealClaudePane(const QString& key);
    // Brings the application forward; a console without tabs is shown with
    // a first Claude pane.
    void openConsoleIfNew();
    // The "New" command: what is new depends on where the focus is.
    void newInFocusedArea();

    // File operations on the project's items. A failure shows one alert and
    // changes nothing.
    void createFile(const std::optional<QString>& folder = std::nullopt);
    void createFolder(const std::optional<QString>& folder = std::nullopt);
    void rename(const QString& item);
    void moveToTrash(const QString& item);
    // Copies the item next to itself ("name copy.ext") off the main thread:
    // a large file or folder takes a while.
    void duplicate(const QString& item);
    bool isDuplicating() const { return !m_copies.isEmpty(); }
    void copyRelativePath(const QString& item);
    // A new console tab with a shell in the item's folder (the item itself
    // when it is a folder).
    void openInTerminal(const QString& item);
    // The text tab tooltips show for a file: the project folder's name and
    // the rest of the path, or the full path.
    QString relativePath(const QString& path) const;

    // Split view
    std::optional<WorkspaceTab> splitPartner(const WorkspaceTab& tab) const;
    void toggleSplit();
    void openInSplit(WorkspaceTab tab);

    // Persistence
    void persistSession();
    // Writes the layout of every console panel made in this process.
    void persistTerminals();
    void saveAll();
    void syncWithDisk();
    void markUsed();
    void rememberRecent(const QString& folder);

    // The chat sessions of the "chat:" tokens: UUIDs only, each once (in
    // either case), in order of first appearance.
    static QList<ClaudeSessionID> chatSessions(const QStringList& tokens);
    static constexpr int kRecentLimit = 6;

Q_SIGNALS:
    // Another project folder, or none.
    void rootChanged();
    // The file tree was replaced, for another folder or with a fresh listing
    // of the same one.
    void treeChanged();
    void tabsChanged();
    void activeTabIDChanged();
    void splitTabIDChanged();
    void splitFractionChanged();
    void recentFoldersChanged();
    void sidebarSelectionChanged();
    void sidebarVisibleChanged();
    void expandedFoldersChanged();
    void editingSpaceChanged();
    void showHiddenFilesChanged();
    void autosaveEnabledChanged();
    void spaceChanged();
    void terminalChanged();

private:
    QList<ClaudeSessionID> restoreSession();
    // The console of a folder, made once per process from its saved layout.
    TerminalPanel* panel(const QString& folder);
    ConsoleServices consoleServices() const;
    void insert(const WorkspaceTab& tab);
    // Takes a tab out of the list as close() does, without saving it first.
    void remove(const WorkspaceTab& tab);
    std::optional<QString> selectedFolder() const;
    bool isFolderApp() const;
    std::optional<QString> askName(const QString& title, const QString& message, const QString& placeholder,
                                   const QString& initial) const;
    void showAlert(const QString& heading, const QString& informative) const;
    void noteUsed(const WorkspaceTab& tab);
    std::shared_ptr<EditorDocument> makeDocument(const QString& path);
    void setRoot(std::optional<FileNode> root);
    void setActiveTabID(const std::optional<QUuid>& id);
    void setSplitTabID(const std::optional<QUuid>& id);
    void setRecentFolders(const QStringList& folders);
    qsizetype indexOf(const QUuid& id) const;
    QString splitKey() const;

    Environment m_env;
    std::optional<FileNode> m_root;
    QList<WorkspaceTab> m_tabs;
    std::optional<QUuid> m_activeTabID;
    std::optional<QUuid> m_splitTabID;
    double m_splitFraction = 0.5;
    QStringList m_recentFolders;
    std::optional<SidebarItem> m_sidebarSelection;
    bool m_sidebarVisible = true;
    QSet<QString> m_expandedFolders;
    // The copies being made.
    QSet<QString> m_copies;
    bool m_editingSpace = false;
    bool m_showHiddenFiles = false;
    bool m_autosaveEnabled = true;
    GitStatus* m_git = nullptr;
    SpaceTheme m_space = SpaceTheme::defaultTheme();
    // The last space changed and the folder it belongs to, not yet written.
    std::optional<std::pair<SpaceTheme, QString>> m_unsavedSpace;
    QTimer* m_spaceSaveTimer = nullptr;
    TerminalPanel* m_terminal = nullptr;
    QHash<QString, TerminalPanel*> m_terminals;
    QList<QUuid> m_recentTabIDs;
};

} // namespace kestro
