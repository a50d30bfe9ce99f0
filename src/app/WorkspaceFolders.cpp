// Where folders and files open, closing the folder, and new projects.
#include "app/Workspace.h"

#include "console/ConsolePane.h"
#include "console/PaneTerminal.h"
#include "console/TerminalGroup.h"
#include "console/TerminalPanel.h"
#include "files/EditorDocument.h"
#include "platform/FileOperations.h"
#include "platform/PathText.h"
#include "platform/Paths.h"
#include "projects/ProjectsLibrary.h"
#include "shared/KestroLink.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace kestro {

bool Workspace::isFolderApp() const { return m_env.spaceFolder && !m_env.spaceFolder().isEmpty(); }

std::optional<QString> Workspace::askName(const QString& title, const QString& message, const QString& placeholder,
                                          const QString& initial) const {
    return m_env.prompt ? m_env.prompt(title, message, placeholder, initial) : std::nullopt;
}

void Workspace::showAlert(const QString& heading, const QString& informative) const {
    if (m_env.alert)
        m_env.alert(heading, informative);
}

void Workspace::openFolder(const QString& folder, const QList<QUrl>& files) {
    // A folder whose name is not UTF-8 goes on in its lossless form.
    const QString path = PathText::standardized(folder);
    if (root() && root()->url() == path) {
        // This window's own project: its files open here. Links are for
        // the deep-link handler, not the editor.
        for (const QUrl& file : files)
            if (file.isLocalFile())
                openFile(file.toLocalFile());
        return;
    }
    rememberRecent(path);
    if (m_env.launchSpaceApp)
        m_env.launchSpaceApp(path, files);
}

void Workspace::open(const QString& path) {
    if (PathText::isEncoded(path)) {
        // A name that is not UTF-8: the app of the folder opens it by its
        // bytes (of a file, the app of the folder it is in).
        if (PathText::isFolder(path))
            openFolder(path);
        else if (PathText::exists(path))
            openFolder(PathText::standardized(path + QStringLiteral("/..")));
        return;
    }
    const QString item = Paths::standardized(path);
    const QFileInfo info(item);
    if (!info.exists())
        return;
    if (info.isDir())
        openFolder(item);
    else if (root() && FileOperations::isAtOrInside(item, root()->url()))
        openFile(item);
    else
        openFolder(info.path(), {QUrl::fromLocalFile(item)});
}

void Workspace::presentOpenPanel() {
    if (const auto chosen = m_env.chooseFolderOrFile ? m_env.chooseFolderOrFile() : std::nullopt)
        open(*chosen);
}

void Workspace::closeFolder() {
    if (!confirmDiscardingChanges(m_tabs->documents()))
        return;
    if (isFolderApp()) {
        // A space app's project is fixed for its life: closing it quits.
        persistSession();
        saveSessionNow();
        persistTerminals();
        if (m_env.terminate)
            m_env.terminate();
        return;
    }
    persistTerminals();
    m_tabs->removeAll();
    m_tree->setSelection(std::nullopt);
    if (root())
        m_tree->setRoot(std::nullopt);
    setSpace(SpaceTheme::defaultTheme());
    // The host never holds a project, so its console already is the
    // console of no folder.
}

std::optional<QString> Workspace::createProject(const QString& parent) {
    const QString in = QFileInfo(Paths::standardized(parent)).fileName();
    const auto name = askName(QStringLiteral("New Project"),
                              QStringLiteral("Kestro makes a folder with this name in \u201C") + in
                                  + QStringLiteral("\u201D and opens it."),
                              QStringLiteral("Project name"), QString());
    if (!name)
        return std::nullopt;
    return createProject(*name, parent, false);
}

std::optional<QString> Workspace::createProject(const QString& name, const QString& parent, bool startingClaude) {
    const auto made = makeProjectFolder(name, parent);
    if (const auto* error = std::get_if<ProjectFolderError>(&made)) {
        showAlert(error->title(), error->informative());
        return std::nullopt;
    }
    const QString folder = std::get<QString>(made);
    // The new project's own app receives the link and, finding its project
    // open, starts the console with Claude.
    openFolder(folder, startingClaude ? QList<QUrl>{KestroLink::open(folder).url()} : QList<QUrl>{});
    return folder;
}

std::variant<QString, ProjectFolderError> Workspace::makeProjectFolder(const QString& name, const QString& parent) {
    const auto cleaned = KestroLink::projectName(name);
    if (!cleaned)
        return ProjectFolderError{ProjectFolderError::Kind::invalidName, name, {}};
    const QString base = Paths::standardized(parent);
    const QString folder = Paths::standardized(base + u'/' + *cleaned);
    const QFileInfo existing(folder);
    if (existing.exists() || existing.isSymLink())
        return ProjectFolderError{ProjectFolderError::Kind::exists, *cleaned, {}};
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(base).toStdString(), error);
    if (error)
        return ProjectFolderError{ProjectFolderError::Kind::failed, *cleaned,
                                  QString::fromLocal8Bit(error.message())};
    if (const Status created = FileOperations::createFolder(folder); !created)
        return ProjectFolderError{ProjectFolderError::Kind::failed, *cleaned, created.error()};
    return folder;
}

void Workspace::revealClaudePane(const QString& key) {
    TerminalPanel::PanePtr target;
    for (const TerminalPanel::GroupPtr& group : m_terminal->groups()) {
        for (const TerminalPanel::PanePtr& pane : group->panes()) {
            if (pane->paneKey() == key) {
                target = pane;
                break;
            }
        }
        if (target)
            break;
    }
    if (!target)
        return;
    m_terminal->show();
    if (m_terminal->markFocused(*target))
        m_terminal->focus(target);
}

void Workspace::activate() {
    if (m_env.activateApp)
        m_env.activateApp();
}

void Workspace::openConsoleIfNew() {
    activate();
    if (m_terminal->groups().isEmpty())
        m_terminal->show();
}

void Workspace::newInFocusedArea() {
    if (!root()) {
        createProject(ProjectsLibrary::currentRoot());
        return;
    }
    const auto area = focusArea();
    if (area == FocusArea::Area::console)
        m_terminal->newTab();
    else if (area == FocusArea::Area::sidebar || (!area && !m_tabs->activeTab()))
        createFile(m_tree->selectedFolder());
    else
        m_tabs->openBrowserTab();
}

} // namespace kestro
