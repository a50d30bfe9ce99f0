#pragma once

#include "app/FocusAreaKind.h"
#include "app/OpenTabs.h"
#include "app/ProjectFolderError.h"
#include "app/ProjectTree.h"
#include "app/WorkspaceTab.h"
#include "console/ConsoleServices.h"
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
class TerminalPanel;

// The model of the project window: its open tabs (`openTabs()`), its file
// tree with the sidebar's selection and git status (`projectTree()`), its
// console and settings, and the acts that reach beyond one of them (opening
// files and folders, file operations, saving the session). One per process
// (`shared()`); in a space app it holds the project folder, in the host no
// folder. Main thread only.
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
        // Runs work once the window's first frame is on screen. With it, the
        // documents of restored tabs that do not show are read then (or
        // when first shown), not before the window; without it, as the
        // session is restored.
        std::function<void(std::function<void()>)> afterFirstFrame;
    };

    // The process's workspace, made on first use with its session restored,
    // in the environment set before that.
    static Workspace& shared();
    // The environment of the process's workspace; set by the application
    // before its first use of shared().
    static void setSharedEnvironment(Environment environment);

    explicit Workspace(bool restoringSession, Environment environment, QObject* parent = nullptr);
    ~Workspace() override;

    // Parts
    OpenTabs& openTabs() const { return *m_tabs; }
    ProjectTree& projectTree() const { return *m_tree; }
    // The project folder's tree; none without a folder.
    const std::optional<FileNode>& root() const { return m_tree->root(); }

    // Fields
    const QStringList& recentFolders() const { return m_recentFolders; }
    bool isSidebarVisible() const { return m_sidebarVisible; }
    void setSidebarVisible(bool visible);
    bool isEditingSpace() const { return m_editingSpace; }
    void setEditingSpace(bool editing);
    bool showHiddenFiles() const { return m_showHiddenFiles; }
    void setShowHiddenFiles(bool show);
    bool autosaveEnabled() const { return m_autosaveEnabled; }
    void setAutosaveEnabled(bool enabled);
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
    // Lists the project folder anew.
    void refreshTree();

    // Tabs
    // The split tab while the keyboard focus is in the split's right pane,
    // else the active tab.
    std::optional<WorkspaceTab> focusedTab() const;
    // Which part of the window holds the keyboard focus, if any.
    std::optional<FocusArea::Area> focusArea() const {
        return m_env.focusArea ? m_env.focusArea() : std::nullopt;
    }
    // The browser the browser commands act on: the focused tab's, else the
    // active or the split tab's.
    BrowserTab* visibleBrowser() const;
    // Activates the file's tab, opening one when there is none; a folder
    // goes to the desktop.
    void openFile(const QString& path);
    // Saves the documents; for those that could not be written, asks
    // whether their edits may be discarded.
    bool confirmDiscardingChanges(const QList<EditorDocument*>& documents);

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
    // Brings the application forward.
    void activate();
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

    // Persistence
    // Stores the open tabs, the active tab and the split tab of the folder.
    // Tab switches come in bursts: the store is written once they rest
    // (within a fraction of a second), and at the latest by saveSessionNow().
    void persistSession();
    // Writes a session that still waits for its quiet moment. Also runs
    // before the application quits and when the workspace goes.
    void saveSessionNow();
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
    void recentFoldersChanged();
    void sidebarVisibleChanged();
    void editingSpaceChanged();
    void showHiddenFilesChanged();
    void autosaveEnabledChanged();
    void spaceChanged();

private:
    QList<ClaudeSessionID> restoreSession();
    // The console of a folder, made once per process from its saved layout.
    TerminalPanel* panel(const QString& folder);
    ConsoleServices consoleServices() const;
    bool isFolderApp() const;
    std::optional<QString> askName(const QString& title, const QString& message, const QString& placeholder,
                                   const QString& initial) const;
    void showAlert(const QString& heading, const QString& informative) const;
    std::shared_ptr<EditorDocument> makeDocument(const QString& path, bool later = false);
    void setRecentFolders(const QStringList& folders);
    QString splitKey() const;

    Environment m_env;
    ProjectTree* m_tree;
    OpenTabs* m_tabs;
    QStringList m_recentFolders;
    bool m_sidebarVisible = true;
    // The copies being made.
    QSet<QString> m_copies;
    bool m_editingSpace = false;
    bool m_showHiddenFiles = false;
    bool m_autosaveEnabled = true;
    SpaceTheme m_space = SpaceTheme::defaultTheme();
    // The last space changed and the folder it belongs to, not yet written.
    std::optional<std::pair<SpaceTheme, QString>> m_unsavedSpace;
    QTimer* m_spaceSaveTimer = nullptr;
    TerminalPanel* m_terminal = nullptr;
    QHash<QString, TerminalPanel*> m_terminals;
};

} // namespace kestro
