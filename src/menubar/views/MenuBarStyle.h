#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

class QPainter;
class QRectF;

namespace kestro {

// The menu-bar panel's dark scheme. The inks are opaque greys picked to
// keep 4.5:1 against the panel and against a row's highlight over it.
namespace MenuBarStyle {

// What the panel's window lays under it (opaque where nothing shows
// through).
inline QColor background() { return QColor(30, 30, 32); }
inline QColor primary() { return QColor(242, 242, 245); }
inline QColor secondary() { return QColor(190, 190, 196); }
inline QColor tertiary() { return QColor(166, 166, 172); }
// White at 10 %: a selected row, a hovered footer item, a button's capsule.
inline QColor highlight() { return QColor(255, 255, 255, 26); }
// The separators: white at 10 %, drawn at 60 %.
inline QColor divider() { return QColor(255, 255, 255, 15); }
// The system's orange and green of the dark scheme.
inline QColor waitingDot() { return QColor(255, 159, 10); }
inline QColor runningDot() { return QColor(48, 209, 88); }

// The system font at `pixels` logical pixels.
QFont font(double pixels, QFont::Weight weight = QFont::Normal);
// `text` wrapped to `width` on at most `maxLines` lines (its own line
// breaks kept), the last one cut with an ellipsis when text remains.
QStringList wrapped(const QString& text, const QFont& font, double width, int maxLines);
// Fills `rect` as a rounded highlight of `radius`.
void fillHighlight(QPainter& painter, const QRectF& rect, double radius);

} // namespace MenuBarStyle
} // namespace kestro
