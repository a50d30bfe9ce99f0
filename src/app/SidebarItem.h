#pragma once

#include <QString>
#include <QUuid>

namespace kestro {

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

} // namespace kestro
