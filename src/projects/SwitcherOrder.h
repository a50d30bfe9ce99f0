#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kestro::SwitcherOrder {

// The most-recently-used list of project folders, kept by the switcher.
inline constexpr int kMaxRecents = 64;

// `path` first, then the entries of `list` other than it, in their order,
// at most kMaxRecents: the oldest falls off.
QStringList noting(const QString& path, const QStringList& list);

// The running projects in switcher order: those in `recents` (with
// `frontmost`, when given, noted first), most recent first, then those
// never recorded in the order of `running`. Repeats in `running` count
// once; recorded projects that do not run are dropped.
QStringList ordered(const QStringList& running, const QStringList& recents,
                    const std::optional<QString>& frontmost);

} // namespace kestro::SwitcherOrder
