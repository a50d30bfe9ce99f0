#pragma once

#include "chat/engine/ChatEdit.h"

#include <QList>
#include <QString>

namespace kestro::LineDiff {

enum class Kind { same, removed, added };

// One row of a diff: a line without its line feed.
struct Line {
    Kind kind = Kind::same;
    QString text;
    bool operator==(const Line&) const = default;
};

struct Stats {
    qsizetype added = 0;
    qsizetype removed = 0;
    bool operator==(const Stats&) const = default;
};

// Beyond this many cells (old lines × new lines) no common lines are
// looked for: every old line shows as removed, then every new line as
// added.
constexpr qint64 kMostCells = 250000;

// The lines of a text, cut at line feeds only: k line feeds give k + 1
// lines, so the empty text is one empty line and a final line feed ends
// with an empty line; a carriage return stays on its line.
QStringList split(const QString& text);

// The line diff of one replacement, by the longest common subsequence of
// lines. Lines are equal when their texts are canonically equivalent; a
// `same` row carries the old line. Within a stretch of changes the added
// lines come before the removed ones.
QList<Line> lines(const QString& old, const QString& new_);

// The added and removed rows over the diffs of all edits.
Stats stats(const QList<ChatEdit>& edits);

} // namespace kestro::LineDiff
