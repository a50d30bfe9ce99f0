#pragma once

#include <QPainterPath>
#include <QRect>
#include <QRectF>

class QPainter;
class QWidget;

namespace kestro {

// The look every media card shares: a rounded clip of radius 14 with
// continuous corners, and a 1-pixel border inside its edge in the separator
// colour at 0.6. Its sizes are fixed: they do not follow the chat's scale.
namespace ChatMediaCard {

constexpr double kRadius = 14;

// The card's outline, to clip its content and take its clicks.
QPainterPath shape(const QRectF& rect);
// Draws the border over a card that painted its content clipped to `shape`.
void paintBorder(QPainter& painter, const QRectF& rect, const QWidget* widget);
// A native surface inside a card (a video), which no painter can clip with
// antialiasing, is masked to the card's outline instead: `card` is the
// card's rectangle in the surface's coordinates, taken in by the border, so
// the card paints its border and the corners' soft edge around it.
void maskToCard(QWidget* surface, const QRect& card);

} // namespace ChatMediaCard

} // namespace kestro
