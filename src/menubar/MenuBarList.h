#pragma once

#include "attention/UsageLimit.h"
#include "menubar/MenuBarEntry.h"

#include <QList>
#include <QString>

#include <optional>

namespace kestro {

// The menu-bar panel's list rules: scoring a search against a project,
// ranking the project rows, moving the keyboard selection, and the one-line
// texts of a project's presence and of the plan usage. No state.
namespace MenuBarList {

// How well `query` (already trimmed) finds the entry: 2 when it starts the
// name or the folder's name, 1 when it follows a character that is neither
// letter nor number, 0 when it follows one; none when it is in neither.
// Case and diacritics are ignored, and only the first occurrence in each
// text counts.
std::optional<int> score(const MenuBarEntry& entry, const QString& query);

// The project rows in display order. With a query (trimmed of whitespace and
// line breaks), every match, best first: score, running, newer activity,
// name. Without, every running project and then the most recently active
// others, up to `limit` rows in all unless the running ones alone exceed it.
QList<MenuBarEntry> rows(const QList<MenuBarEntry>& entries, const QString& query, int limit);

// The selection after one step (+1 down, -1 up) through `count` rows: no
// wrapping; from no selection, down takes the first row and up the last.
std::optional<int> moved(std::optional<int> selection, int step, int count);

// "2 Claude · :3000 :8080", ":3000 :5173 :8080 +2"; none when nothing runs.
std::optional<QString> summary(const ProjectPresence& presence);

// "Session 42% · Week 7%"; none when neither limit is known. A limit whose
// share is not a number is left out.
std::optional<QString> usageLine(const std::optional<UsageLimit>& session, const std::optional<UsageLimit>& week);

} // namespace MenuBarList
} // namespace kestro
