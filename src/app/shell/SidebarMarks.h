#pragma once

#include "files/GitStatus.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace kestro {

// The three fixed colours of the sidebar's marks.
namespace MarkColor {
QColor amber(); // a modified file, the badge's change dot, a limit above 75 %
QColor green(); // an added or untracked file
QColor red();   // a conflicted file, a limit above 90 %
} // namespace MarkColor

// The coloured dot of a file row: one colour per change, grey for a folder
// that only holds changes.
struct GitDot {
    std::optional<GitStatus::Change> change;
    bool isFolder = false;
    double size = 6;

    static QColor color(GitStatus::Change change);
    // Its tool tip, which is also what a screen reader reads.
    QString tooltip() const;
    // Draws the dot centred in `rect`; a folder's dot without a change of
    // its own (changes inside) is `grey`, a faint mark of the scheme.
    void paint(QPainter& painter, const QRectF& rect, const QColor& grey) const;
};

// The branch, the number of changed files and of unpushed commits, drawn at
// the trailing end of the "Files" header.
class BranchBadge {
public:
    // The badge's sentence: "On branch main, 3 uncommitted changes, 1 commit
    // not pushed"; for changes git could not read, why not (with a warning
    // sign in place of the branch's).
    static QString tooltip(const GitStatus::Snapshot& snapshot, const QString& branch);

    // Nothing to show without a snapshot or without a branch.
    BranchBadge(const std::optional<GitStatus::Snapshot>& snapshot, double zoom);
    bool isShown() const { return m_shown; }
    QString tooltip() const;
    // Its natural width, at most `maxWidth` (the branch name is shortened).
    double width(double maxWidth) const;
    // Draws it right-aligned in `rect` in the `ink` colour.
    void paint(QPainter& painter, const QRectF& rect, const QColor& ink) const;

private:
    struct Parts;
    Parts parts(double maxWidth) const;

    bool m_shown = false;
    GitStatus::Snapshot m_snapshot;
    double m_zoom = 1;
};

} // namespace kestro
