#pragma once

#include <QCollator>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kestro {

class Defaults;

// What the projects home orders its lists by.
enum class ProjectSort { Recent, Name, Created };

namespace ProjectSorting {

inline constexpr ProjectSort kAll[] = {ProjectSort::Recent, ProjectSort::Name, ProjectSort::Created};

// "recent", "name", "created"; reading accepts exactly these.
QString rawValue(ProjectSort sort);
std::optional<ProjectSort> fromRaw(const QString& raw);
// "Recent", "Name", "Date Created".
QString title(ProjectSort sort);
// "A to Z" / "Z to A" for names, "Oldest First" / "Newest First" else.
QString directionLabel(ProjectSort sort, bool ascending);

// The home's sort setting, kept in the application's own domain under
// "homeSort.v2" and "homeSortAscending.v2".
struct State {
    ProjectSort sort = ProjectSort::Recent;
    bool ascending = false;
    bool operator==(const State&) const = default;

    // "Sort by Recent, Newest First".
    QString accessibleName() const;
    // Picking a case: another case starts at A to Z for names and newest
    // first else; the current case flips the direction.
    State selecting(ProjectSort picked) const;

    // Anything unreadable reads as the default.
    static State load(const Defaults& domain);
    void store(Defaults& domain) const;
};

// Names compared as the file browser orders them: the user's locale,
// case ignored, runs of digits by value.
QCollator nameCollator();

// The earliest date there is, for what has none.
QDateTime distantPast();

// A folder's creation date from the file system, or the distant past.
QDateTime creationDate(const QString& folder);

// The folders in the order of `state`: a stable sort ascending (last
// activity, name with digit runs by value and case ignored, or creation
// date), then the whole result reversed for descending. `lastActivity` is
// asked, and `created` read, once per folder.
QStringList sorted(const QStringList& folders, const State& state,
                   const std::function<QDateTime(const QString&)>& lastActivity,
                   const std::function<QDateTime(const QString&)>& created = creationDate);

} // namespace ProjectSorting
} // namespace kestro
