#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace kestro {

// What the host tells the desktop widget: the projects to show and the
// agents that wait for the user. The host writes it as projects.json in the
// group container (WidgetSnapshot), the widget reads it (kestro-widget).
//
// JSON form: compact, every object's members sorted by name:
//   {"projects":[{"claudes":1,"color":"147CA3","darkInk":false,
//     "glyph":{"monogram":{"_0":"KE"}},"isRunning":true,
//     "lastUsed":1765000000.25,"name":"Kestro","path":"/p/kestro",
//     "ports":[3000]}],
//    "waiting":[{"kind":"Question","message":"…","pane":"…","path":"/p/kestro",
//     "since":1765000000.5}]}
// Dates are seconds since 1970 (UTC) as doubles, kept exactly. Every member
// is required; members the format does not name are ignored.
struct ProjectsSnapshot {
    // The project's icon: the mark, a monogram's letters, a symbol's name or
    // an emoji. As JSON an object with the case as its one member:
    // {"mark":{}}, {"monogram":{"_0":"KE"}}, {"symbol":{"_0":"book.fill"}}.
    struct Glyph {
        enum class Kind { mark, monogram, symbol, emoji };
        Kind kind = Kind::mark;
        QString text; // empty for the mark

        static Glyph mark() { return {}; }
        static Glyph monogram(QString letters) { return {Kind::monogram, std::move(letters)}; }
        static Glyph symbol(QString name) { return {Kind::symbol, std::move(name)}; }
        static Glyph emoji(QString emoji) { return {Kind::emoji, std::move(emoji)}; }
        bool operator==(const Glyph& other) const {
            return kind == other.kind && (kind == Kind::mark || text == other.text);
        }
    };

    struct Project {
        QString name;
        QString path; // the project's identity
        QString color; // RRGGBB, uppercase, no "#"
        bool darkInk = false;
        Glyph glyph;
        bool isRunning = false;
        qint64 claudes = 0;
        QList<qint64> ports;
        double lastUsed = 0; // seconds since 1970

        const QString& id() const { return path; }
        // Its own app runs, an agent works in it or something listens there.
        bool isOnline() const { return isRunning || claudes > 0 || !ports.isEmpty(); }
        bool operator==(const Project&) const = default;
    };

    struct Waiting {
        QString pane; // the item's identity
        QString path;
        QString kind;
        QString message;
        double since = 0;

        const QString& id() const { return pane; }
        bool operator==(const Waiting&) const = default;
    };

    QList<Project> projects;
    QList<Waiting> waiting;

    bool operator==(const ProjectsSnapshot&) const = default;

    QByteArray encoded() const;
    // Strict: a missing member, a member of the wrong type (an integer that
    // is not integral, a boolean given as a number, a date as a string,
    // null) or a glyph with no or several cases fails the whole document.
    static Expected<ProjectsSnapshot> decode(const QByteArray& json);
    // The snapshot in the file, or nothing when there is no path or the file
    // does not read or decode. Reports nothing.
    static std::optional<ProjectsSnapshot> load(const std::optional<QString>& path);

    // The first project whose path equals `path` as text.
    std::optional<Project> project(const QString& path) const;
};

// The folder shared by the host and the widget.
namespace AppGroup {
inline constexpr char identifier[] = "ZX4KV81QMB.com.quillmoor.kestro";
// The desktop widget's identifier: its desktop entry's name, its window
// class and its settings domain.
inline constexpr char widgetIdentifier[] = "com.quillmoor.kestro.widgets";
// The kind of the widget's timelines, carried by the reload signal.
inline constexpr char widgetKind[] = "KestroProjects";
// $XDG_DATA_HOME/kestro/group when that folder exists; worked out anew on
// every call.
std::optional<QString> container();
// The container's "projects.json".
std::optional<QString> snapshotPath();
// The bus signal by which the host asks the widget to read the file again:
// ReloadTimelines(s kind) on this interface and object path.
inline constexpr char reloadInterface[] = "com.quillmoor.kestro";
inline constexpr char reloadPath[] = "/com/quillmoor/kestro";
inline constexpr char reloadSignal[] = "ReloadTimelines";
} // namespace AppGroup

} // namespace kestro
