#pragma once

#include "projects/ProjectsLibrary.h"
#include "spaces/SpaceTheme.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QAbstractButton;

namespace kestro {

class Defaults;
class GlassButton;
class OnlineCard;
class OnlineGrid;
class ProjectList;
class ProjectRow;
class ProjectSortMenu;
class SetupCard;

// The host window's content while no folder is open: every project of the
// projects root, the live ones as cards above the full list, with search,
// sorting, a new project, opening any folder and setting up the root. Every
// open goes to the project's own app through `openFolder`. Always dark.
class ProjectsHome : public QWidget {
    Q_OBJECT
public:
    // What the home asks of the window and the desktop.
    struct Actions {
        // Opens a folder in its own app (with no files).
        std::function<void(const QString& folder)> openFolder;
        // Asks for a name and makes a project folder in `parent`; none when
        // cancelled or failed.
        std::function<std::optional<QString>(const QString& parent)> createProject;
        std::function<void()> presentOpenPanel;
        // Empties the recent folders and removes them from the settings.
        std::function<void()> clearRecents;
        // Runs each time the home comes on screen.
        std::function<void()> shown;
        // The desktop's file manager and browser; tests replace them.
        std::function<void(const QString& path)> reveal;
        std::function<void(const QString& url)> openUrl;
        // A folder's space; SpaceStore's by default.
        std::function<SpaceTheme(const QString& folder)> space;
        // The time relative dates count from.
        std::function<QDateTime()> now;
    };

    // `domain` holds the sort order (the application's own settings).
    ProjectsHome(ProjectsLibrary& library, Defaults& domain, Actions actions, QWidget* parent = nullptr);

    // The folders that match the search text, in the given order.
    QStringList matching(const QStringList& folders) const;
    // The folders in the chosen order.
    QStringList sorted(const QStringList& folders) const;
    // The project list and the online list as the home shows them now.
    QStringList projectList() const;
    QStringList onlineList() const;
    // The path with the home folder written "~".
    static QString abbreviated(const QString& path);
    // "12 projects · ~/Documents/Claude Projects".
    QString detailText() const;
    // The empty list's message, or empty when the list is not empty.
    QString emptyText() const;

    QLineEdit* searchField() const { return m_search; }
    ProjectSortMenu* sortMenu() const { return m_sort; }
    SetupCard* setupCard() const { return m_setup; }
    GlassButton* newProjectButton() const { return m_newProject; }
    QAbstractButton* moreButton() const { return m_more; }
    QMenu* moreMenu() const { return m_moreMenu; }
    GlassButton* emptyChooseButton() const { return m_emptyChoose; }
    bool isOnlineShown() const;
    bool isSetupShown() const;
    const QList<ProjectRow*>& shownRows() const;
    // Whether rows are gliding to a new order.
    bool isReordering() const;
    const QList<OnlineCard*>& shownCards() const;
    ProjectRow* rowFor(const QString& folder) const { return m_rows.value(folder); }

    // Opens the first folder of the project list, as Return in the search
    // field does.
    void openFirst();
    // Lays the home out again from the library now.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeContent();
    void scheduleRefresh();
    void syncRows();
    void syncCards();
    QString folderName(const QString& folder) const;
    SpaceTheme spaceOf(const QString& folder) const;
    QString displayName(const QString& folder) const;
    bool isRunning(const QString& folder) const;
    void open(const QString& folder);
    void newProject();

    ProjectsLibrary& m_library;
    Defaults& m_domain;
    Actions m_actions;
    mutable QHash<QString, SpaceTheme> m_spaces;
    mutable QHash<QString, QDateTime> m_created;
    mutable QHash<QString, QString> m_names;
    // The online folders in library order, as of the last library change.
    QStringList m_online;
    QHash<QString, ProjectRow*> m_rows;
    QHash<QString, OnlineCard*> m_cards;
    bool m_refreshScheduled = false;
    bool m_rowsStale = true;
    bool m_animateRows = false;

    QWidget* m_backdrop = nullptr;
    QWidget* m_column = nullptr;
    QLineEdit* m_search = nullptr;
    GlassButton* m_newProject = nullptr;
    QAbstractButton* m_more = nullptr;
    QMenu* m_moreMenu = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_onlineSection = nullptr;
    OnlineGrid* m_grid = nullptr;
    QLabel* m_projectsTitle = nullptr;
    QLabel* m_projectsDetail = nullptr;
    ProjectSortMenu* m_sort = nullptr;
    QWidget* m_body = nullptr;
    SetupCard* m_setup = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyText = nullptr;
    GlassButton* m_emptyChoose = nullptr;
    ProjectList* m_list = nullptr;
};

} // namespace kestro
