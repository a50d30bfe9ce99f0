// The changes the user makes to the project's files from the sidebar and
// the menus. Each one refreshes the tree when it changed the disk; a failure
// shows one alert and leaves everything as it was.
#include "app/Workspace.h"

#include "console/TerminalPanel.h"
#include "files/EditorDocument.h"
#include "platform/Background.h"
#include "platform/FileOperations.h"
#include "platform/PathText.h"
#include "platform/Paths.h"
#include "platform/VisibleText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace kestro {

namespace {

// Anything, a link leading nowhere too, is at `path` (in either form).
bool occupied(const QString& path) {
    struct stat info {};
    return ::lstat(PathText::bytes(path).constData(), &info) == 0;
}

// `name` in `folder`: in a folder whose path is not UTF-8, by its bytes.
QString pathIn(const QString& folder, const QString& name) {
    return PathText::isEncoded(folder) ? PathText::child(folder, QFile::encodeName(name)) : QDir(folder).filePath(name);
}

// "a copy.txt", "a copy 2.txt", …; only the last extension counts.
QString copyName(const QString& name, int n) {
    const qsizetype base = FileOperations::baseNameLength(name);
    const QString extension = base < name.size() ? name.mid(base) : QString();
    const QString suffix = n == 1 ? QStringLiteral(" copy") : QStringLiteral(" copy %1").arg(n);
    return name.left(base) + suffix + extension;
}

std::optional<QString> projectFolder(const std::optional<FileNode>& root) {
    return root ? std::optional(root->url()) : std::nullopt;
}

} // namespace

void Workspace::createFile(const std::optional<QString>& folder) {
    const std::optional<QString> target = folder ? folder : projectFolder(root());
    if (!target)
        return;
    const auto name = askName(QStringLiteral("New File"), QStringLiteral("Name the file. Include an extension, like notes.md."),
                              QStringLiteral("untitled.md"), QString());
    if (!name)
        return;
    const QString path = pathIn(*target, *name);
    if (occupied(path)) {
        showAlert(VisibleText::quoted(*name) + QStringLiteral(" already exists"),
                  QStringLiteral("Choose a different name, or open the existing file from the sidebar."));
        return;
    }
    if (const Status created = FileOperations::createFile(path); !created) {
        showAlert(QStringLiteral("Couldn\u2019t create ") + VisibleText::quoted(*name), created.error());
        return;
    }
    refreshTree();
    openFile(path);
}

void Workspace::createFolder(const std::optional<QString>& folder) {
    const std::optional<QString> target = folder ? folder : projectFolder(root());
    if (!target)
        return;
    const auto name = askName(QStringLiteral("New Folder"), QStringLiteral("Name the folder."),
                              QStringLiteral("untitled folder"), QString());
    if (!name)
        return;
    if (const Status created = FileOperations::createFolder(pathIn(*target, *name)); !created) {
        showAlert(QStringLiteral("Couldn\u2019t create ") + VisibleText::quoted(*name), created.error());
        return;
    }
    refreshTree();
}

void Workspace::rename(const QString& item) {
    const QString from = PathText::standardized(item);
    const QString oldName = PathText::displayName(from);
    const auto name = askName(QStringLiteral("Rename"), QStringLiteral("Enter a new name for ") + VisibleText::quoted(oldName) + u'.',
                              oldName, oldName);
    if (!name || *name == oldName)
        return;
    // An item whose name is not UTF-8 is renamed by its bytes.
    const QString to = pathIn(PathText::folderOf(from), *name);
    if (const Status moved = FileOperations::rename(from, to); !moved) {
        showAlert(QStringLiteral("Couldn\u2019t rename ") + VisibleText::quoted(oldName), moved.error());
        return;
    }
    // Open documents at or inside the item follow it.
    for (EditorDocument* document : m_tabs->documents()) {
        const QString path = Paths::standardized(document->url());
        if (!FileOperations::isAtOrInside(path, from))
            continue;
        const QString moved = Paths::standardized(to + path.mid(from.size()));
        if (moved != document->url())
            document->setUrl(moved);
    }
    refreshTree();
    persistSession();
}

void Workspace::moveToTrash(const QString& item) {
    const QString path = PathText::standardized(item);
    QList<WorkspaceTab> affected;
    for (const WorkspaceTab& t : m_tabs->tabs())
        if (t.isDocument() && FileOperations::isAtOrInside(t.document()->url(), path))
            affected << t;
    // Unsaved edits go to the Trash with their file, where the user can get
    // them back; a document whose edits cannot be written there (its file
    // changed on disk, or the write failed) keeps its tab and its edits.
    for (const WorkspaceTab& t : std::as_const(affected))
        if (t.document()->hasUnsavedChanges())
            t.document()->save();
    if (const Status trashed = FileOperations::moveToTrash(path); !trashed) {
        showAlert(QStringLiteral("Couldn\u2019t move ") + VisibleText::quoted(PathText::displayName(path))
                      + QStringLiteral(" to the Trash"),
                  trashed.error());
        return;
    }
    // The tabs close without a question and nothing is written where the
    // item was.
    for (const WorkspaceTab& t : affected)
        if (!t.document()->hasUnsavedChanges())
            m_tabs->remove(t);
    refreshTree();
}

void Workspace::duplicate(const QString& item) {
    const QString path = PathText::standardized(item);
    const QString name = PathText::displayName(path);
    // Named by the bytes of the name (Latin-1 keeps each byte as one
    // character), so a name that is not UTF-8 keeps its bytes in the copy's.
    const QString bytes = QString::fromLatin1(PathText::nameBytes(path));
    QString copy;
    for (int n = 1;; ++n) {
        copy = PathText::child(PathText::folderOf(path), copyName(bytes, n).toLatin1());
        if (!occupied(copy) && !m_copies.contains(copy))
            break;
    }
    m_copies.insert(copy);
    Background::run(
        this, [path, copy] { return FileOperations::copy(path, copy); },
        [this, copy, name](const Status& copied) {
            m_copies.remove(copy);
            if (!copied)
                showAlert(QStringLiteral("Couldn\u2019t duplicate ") + VisibleText::quoted(name), copied.error());
            else
                refreshTree();
        });
}

void Workspace::copyRelativePath(const QString& item) {
    const QString path = Paths::standardized(item);
    QString text = path;
    if (root() && FileOperations::isAtOrInside(path, root()->url())) {
        const QString root = this->root()->url();
        text = path == root ? QStringLiteral(".") : path.mid(root.endsWith(u'/') ? root.size() : root.size() + 1);
    }
    if (m_env.copyText)
        m_env.copyText(text);
}

void Workspace::openInTerminal(const QString& item) {
    // The folder reaches the shell as its working folder only, never as
    // text in a command line.
    const QString path = Paths::standardized(item);
    const QFileInfo info(path);
    m_terminal->newTab(info.isDir() ? path : info.path());
}

} // namespace kestro
