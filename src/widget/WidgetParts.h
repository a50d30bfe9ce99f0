#pragma once

#include "shared/ProjectsSnapshot.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

// What the desktop widget shows, worked out apart from the drawing: its
// sizes, the order of the projects, the rows that fit, the colours and the
// one-line details.
namespace kestro::Widget {

enum class Family { small, medium, large };

// "small", "medium", "large".
std::optional<Family> familyNamed(const QString& name);
QString familyName(Family family);
// The widget's size in logical pixels: 170 × 170, 364 × 170, 364 × 382.
QSize familySize(Family family);

// One entry of the timeline: when it was read and what it shows.
struct ProjectsEntry {
    QDateTime date;
    ProjectsSnapshot snapshot;
};

// The four projects shown when the widget is previewed and no file reads,
// dated from `now`.
ProjectsSnapshot sample(const QDateTime& now);

// A snapshot colour: "RRGGBB" with any "#" at either end, read as a 32-bit
// hexadecimal number (an optional sign, leading zeros allowed; the top byte
// ignored); 147CA3 when it does not read.
QColor colorFromHex(const QString& hex);
// `from` moved toward `to` by `amount` (0…1), mixed in OKLab.
QColor mixOklab(const QColor& from, const QColor& to, double amount);

// The projects in display order: those with a waiting agent, then the
// online ones, then the rest, each tier in snapshot order.
QList<ProjectsSnapshot::Project> ranked(const ProjectsSnapshot& snapshot);
// The first waiting item of the project, in snapshot order.
std::optional<ProjectsSnapshot::Waiting> waitingFor(const ProjectsSnapshot& snapshot,
                                                    const ProjectsSnapshot::Project& project);

// The large family: at most 3 waiting rows; 8 project rows without any,
// 7 minus their number with some.
inline constexpr int kLargeWaitingRows = 3;
int largeProjectRows(int waitingShown);
inline constexpr int kMediumRows = 4;

// The line under a project's name: the agents' and ports' labels when
// something runs in it, else "Open" when its app runs, else when it was
// last used.
struct DetailLine {
    QString agents; // "Claude", "2 Claudes"; empty when none
    QString ports;  // ":3000 :5173" (the first two); empty when none
    QString text;   // "Open" or the relative date, when neither label shows

    QString spoken() const;
};
DetailLine detailLine(const ProjectsSnapshot::Project& project, const QDateTime& now);

// The tile's measures for its edge `size`.
double tileRadius(double size);
// 0.48 of the edge for one character (as people count them), 0.40 for more.
double monogramFontSize(const QString& letters, double size);
// The mark's box: 0.62 of the edge wide, in the mark's proportions.
QSizeF tileMarkSize(double size);
// The glyph's ink: black at 0.82 on a light accent, white on a dark one.
QColor tileInk(bool darkInk);

// The text shown for the large family's count of online projects.
QString onlineText(int online);

// Where a widget of `size` goes, given the screens' available areas (the
// primary first): the place the user dragged it to, moved just far enough to
// lie wholly on the screen it overlaps most; with no place kept, or one on no
// screen any more (a monitor since unplugged), 24 px in from the primary
// screen's top right corner.
QPoint placeOnScreens(std::optional<QPoint> stored, QSize size, const QList<QRect>& screens);

} // namespace kestro::Widget
