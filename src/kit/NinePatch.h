#pragma once

#include <QPixmap>

#include <functional>

class QPainter;
class QRect;
class QRectF;
class QRegion;

namespace kestro {

// A picture drawn around a rectangle whose sides look the same all along
// (a rounded rectangle's rim, its shadow), painted at any size from a small
// copy of it: the four corners as drawn, each side stretched from the
// copy's middle row or column. The copy is drawn once per scale, so a
// window-sized rim costs no window-sized picture.
class NinePatch {
public:
    // Paints around the rectangle it is handed: nothing farther than
    // `reach` outside it, and what lies more than `corner` from its corners
    // the same all along each side.
    using Draw = std::function<void(QPainter&, const QRectF&)>;

    NinePatch(int reach, int corner, Draw draw);

    // Paints around `rect`, within `clip`. The middle (`rect` less `corner`
    // on each side) is left out. A rectangle too small for the pieces is
    // drawn directly.
    void paint(QPainter& painter, const QRect& rect, const QRegion& clip);

private:
    const QPixmap& tile(double scale);

    int m_reach;
    int m_corner;
    Draw m_draw;
    QPixmap m_tile;
};

} // namespace kestro
