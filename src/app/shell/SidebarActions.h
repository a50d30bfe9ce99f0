#pragma once

#include <QString>

#include <functional>

class QMenu;

namespace kestro {

class Workspace;

// What the sidebar's menus do outside the workspace; tests replace them.
struct SidebarDesktop {
    // Shows the item selected in the file manager.
    std::function<void(const QString& path)> reveal;
    // Opens the item with the application the desktop assigns to it.
    std::function<void(const QString& path)> openWithDefaultApp;
    // Replaces the clipboard's content with plain text.
    std::function<void(const QString& text)> copyText;

    static SidebarDesktop live();
};

// The menu of a folder in the sidebar: new items in it, reveal, terminal,
// paths, and either the project folder's own items or rename, duplicate and
// trash.
namespace FolderActions {
void addTo(QMenu& menu, Workspace& workspace, const SidebarDesktop& desktop, const QString& url, bool isRoot);
}

// The menu of a file in the sidebar.
namespace FileActions {
void addTo(QMenu& menu, Workspace& workspace, const SidebarDesktop& desktop, const QString& url);
}

} // namespace kestro
