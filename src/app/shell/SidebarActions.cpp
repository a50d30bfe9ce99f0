#include "app/shell/SidebarActions.h"

#include "app/Workspace.h"
#include "kit/MenuMarks.h"
#include "platform/Opener.h"
#include "platform/PathText.h"
#include "platform/Reveal.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>

#include <optional>

#include <sys/stat.h>

namespace kestro {

SidebarDesktop SidebarDesktop::live() {
    SidebarDesktop d;
    d.reveal = [](const QString& path) { Reveal::inFileManager(path); };
    d.openWithDefaultApp = [](const QString& path) { Opener::open(QFileInfo(path).absoluteFilePath()); };
    d.copyText = [](const QString& text) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(text);
    };
    return d;
}

namespace {

// Each action captures what it needs: it runs as the menu closes.
QAction* add(QMenu& menu, const QString& title, std::function<void()> action) {
    QAction* item = menu.addAction(title);
    QObject::connect(item, &QAction::triggered, &menu, [action = std::move(action)] { action(); });
    return item;
}

// Whether the item's name is not UTF-8: Qt and the programs handed a path
// take names as text and would act on another name. Such an item is only
// renamed, copied and trashed, by its bytes.
bool unnamed(const QString& url) { return PathText::isEncoded(url); }

// Why the item must not go to another app, or nothing: only files and
// folders (links followed) may. Whoever opens a pipe waits for a writer,
// and a device or socket may be read without end, so the app handed one
// could hang.
std::optional<QString> notForApps(const QString& url) {
    struct stat info {};
    if (::stat(PathText::bytes(url).constData(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))
        return std::nullopt;
    QString kind = QStringLiteral("not a file");
    if (S_ISFIFO(info.st_mode))
        kind = QStringLiteral("a pipe");
    else if (S_ISSOCK(info.st_mode))
        kind = QStringLiteral("a socket");
    else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        kind = QStringLiteral("a device");
    return QStringLiteral("\u201C%1\u201D is %2: an app opening it could wait forever.")
        .arg(PathText::displayName(url), kind);
}

void addShared(QMenu& menu, Workspace& w, const SidebarDesktop& desktop, const QString& url) {
    if (unnamed(url)) {
        add(menu, QStringLiteral("Copy Path"), [desktop, url] { desktop.copyText(url); });
        menu.addSeparator();
        return;
    }
    add(menu, QStringLiteral("Reveal in File Manager"), [desktop, url] { desktop.reveal(url); });
    add(menu, QStringLiteral("Open in Integrated Terminal"), [&w, url] { w.openInTerminal(url); });
    menu.addSeparator();
    add(menu, QStringLiteral("Copy Path"), [desktop, url] { desktop.copyText(url); });
    add(menu, QStringLiteral("Copy Relative Path"), [&w, url] { w.copyRelativePath(url); });
    menu.addSeparator();
}

// Renamed, copied and trashed by their bytes, whatever the name.
void addItemEnd(QMenu& menu, Workspace& w, const QString& url) {
    add(menu, QStringLiteral("Rename\u2026"), [&w, url] { w.rename(url); });
    add(menu, QStringLiteral("Duplicate"), [&w, url] { w.duplicate(url); });
    MenuMarks::markDestructive(add(menu, QStringLiteral("Move to Trash"), [&w, url] { w.moveToTrash(url); }));
}

void addNew(QMenu& menu, Workspace& w, const QString& folder) {
    add(menu, QStringLiteral("New File\u2026"), [&w, folder] { w.createFile(folder); });
    add(menu, QStringLiteral("New Folder\u2026"), [&w, folder] { w.createFolder(folder); });
    menu.addSeparator();
}

} // namespace

void FolderActions::addTo(QMenu& menu, Workspace& w, const SidebarDesktop& desktop, const QString& url, bool isRoot) {
    if (!unnamed(url))
        addNew(menu, w, url);
    addShared(menu, w, desktop, url);
    if (isRoot) {
        add(menu, QStringLiteral("Edit Space\u2026"), [&w] { w.setEditingSpace(true); });
        add(menu, QStringLiteral("Close Folder"), [&w] { w.closeFolder(); });
    } else {
        addItemEnd(menu, w, url);
    }
}

void FileActions::addTo(QMenu& menu, Workspace& w, const SidebarDesktop& desktop, const QString& url) {
    add(menu, QStringLiteral("Open"), [&w, url] { w.openFile(url); });
    if (unnamed(url)) {
        addShared(menu, w, desktop, url);
        addItemEnd(menu, w, url);
        return;
    }
    QAction* openWith = add(menu, QStringLiteral("Open with Default App"), [desktop, url] {
        // The item may have been replaced since the menu opened.
        if (!notForApps(url))
            desktop.openWithDefaultApp(url);
    });
    if (const std::optional<QString> reason = notForApps(url)) {
        openWith->setEnabled(false);
        openWith->setToolTip(*reason);
        menu.setToolTipsVisible(true);
    }
    menu.addSeparator();
    addNew(menu, w, QFileInfo(url).path());
    addShared(menu, w, desktop, url);
    addItemEnd(menu, w, url);
}

} // namespace kestro
