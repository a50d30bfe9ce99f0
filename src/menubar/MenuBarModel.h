#pragma once

#include "attention/ClaudeAttention.h"
#include "menubar/LoginItem.h"
#include "menubar/MenuBarEntry.h"
#include "spaces/SpaceTheme.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

class QKeyEvent;

namespace kestro {

class ProjectsLibrary;

// The menu-bar panel's state and actions: the search, the selection, the
// login item, the rows (waiting agents, then projects) and what picking one
// does. One per host, made by the controller; the panel binds to it.
// Every action that leaves the panel calls `close` first. Main thread only.
//
// Keys: Ctrl stands for the command key and Alt for option; the original
// control key would collide with Ctrl, so the Meta (Super) key takes its
// place. Ctrl+Q (without Alt or Meta) closes the panel and quits; every
// other chord of Ctrl, Alt or Meta is left to the search field.
class MenuBarModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int openCount READ openCount NOTIFY openCountChanged)

public:
    // One row of the panel.
    struct Choice {
        std::variant<AttentionItem, MenuBarEntry> value;

        // "waiting:" and the pane id, or "project:" and the folder.
        QString id() const;
        const AttentionItem* waiting() const { return std::get_if<AttentionItem>(&value); }
        const MenuBarEntry* project() const { return std::get_if<MenuBarEntry>(&value); }
        bool operator==(const Choice&) const = default;
    };

    // What the model asks of the application and the desktop; the defaults
    // reach the live services where the model library has them, and do
    // nothing where only the application can act.
    struct Environment {
        // A folder's space (its name); SpaceStore's by default.
        std::function<SpaceTheme(const QString& folder)> space;
        // Opens a folder in its own app, with no files.
        std::function<void(const QString& folder)> openFolder;
        // Brings a waiting agent's pane forward (the attention tracker's
        // reveal with the application's reveal host).
        std::function<void(const AttentionItem& item)> reveal;
        // Hands addresses to a folder's app; SpaceApps::launch by default.
        std::function<void(const QString& folder, const QStringList& urls)> launch;
        // The desktop's default browser; Opener::open by default.
        std::function<void(const QString& url)> openUrl;
        // Asks for a name and makes a project in `parent`; none when
        // cancelled or failed.
        std::function<std::optional<QString>(const QString& parent)> createProject;
        // The projects root; the library's current root by default.
        std::function<QString()> projectsRoot;
        // Brings this application forward.
        std::function<void()> activate;
        // Quits the application through its close guard.
        std::function<void()> quit;
        // A modal alert with one "OK" button.
        std::function<void(const QString& message, const QString& informative)> alert;
        // The autostart entry and the executable it starts.
        QString loginEntry;
        std::function<std::optional<QString>()> executable;
    };

    MenuBarModel(ProjectsLibrary& library, ClaudeAttention& attention, QObject* parent = nullptr);
    MenuBarModel(ProjectsLibrary& library, ClaudeAttention& attention, Environment environment,
                 QObject* parent = nullptr);

    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    std::optional<int> selection() const { return m_selection; }
    void setSelection(std::optional<int> selection);
    int openCount() const { return m_openCount; }
    LoginItemStatus loginItem() const { return m_loginItem; }

    // Closes the panel; the controller sets it.
    std::function<void()> close = [] {};
    // Shows the projects home window; the controller sets it.
    std::function<void()> showHome = [] {};

    // One per project of the library, in its order.
    QList<MenuBarEntry> entries() const;
    // The waiting agents (only while the query is blank), oldest first, then
    // the ranked project rows. Rebuilt on every call.
    QList<Choice> choices() const;

    // Empty query, no selection, a fresh login status, one more opening.
    void prepareForOpen();
    // True when the key was consumed.
    bool handleKey(const QKeyEvent& event);

    void reveal(const AttentionItem& item);
    void openProject(const MenuBarEntry& entry);
    void openPort(qint64 port, const MenuBarEntry& entry);
    void newProject();
    void setLaunchAtLogin(bool on);
    // Closes the panel, then quits.
    void quit();

    // Spaces and tabs only; line breaks count.
    static bool isBlank(const QString& query);

Q_SIGNALS:
    void queryChanged(const QString& query);
    void selectionChanged(std::optional<int> selection);
    void openCountChanged(int openCount);
    void loginItemChanged(LoginItemStatus status);
    // The projects, their state or the waiting agents changed.
    void choicesChanged();

private:
    void setLoginItem(LoginItemStatus status);

    ProjectsLibrary& m_library;
    ClaudeAttention& m_attention;
    Environment m_env;
    QString m_query;
    std::optional<int> m_selection;
    int m_openCount = 0;
    LoginItemStatus m_loginItem = LoginItemStatus::NotRegistered;
};

} // namespace kestro
