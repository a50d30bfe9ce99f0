#pragma once

#include <QColor>
#include <QFont>

class QPainter;
class QRectF;
class QString;
class QWidget;

namespace kestro {

class SpringValue;

// The inks and fills of the projects home, which is always dark. Text
// strengths are white at opacities that keep 4.5:1 on the home's darkest
// and lightest grounds (the backdrop and a hovered card).
namespace HomeStyle {

QColor white(double opacity);
QColor primaryText();
QColor secondaryText();
// The faintest text the home writes ("No local servers", "+2", chevrons).
QColor tertiaryText();
// The system font at `pixels` logical pixels and `weight`.
QFont font(double pixels, QFont::Weight weight = QFont::Normal);
// A rounded rectangle with continuous corners, filled, with a 1-pixel
// border inside its edge when `border` is valid.
void panel(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& border);
// The hover of a card or row: 0 to 1 along a spring of 0.15 s, at once
// under Reduce Motion. Its steps repaint `view`.
SpringValue* hoverSpring(QWidget* view);
// `text` elided to `width` in `font` at the given edge.
QString elided(const QString& text, const QFont& font, double width, Qt::TextElideMode mode);

} // namespace HomeStyle

} // namespace kestro
