#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QWidget>

#include <array>

class QPainter;

namespace kestro {

// The banner's little creature in pixel art, filled in the Claude mark's
// colour. It fills whatever frame it gets with square cells, centred; it
// has no states and no motion, and screen readers skip it.
class PixelMascot : public QWidget {
public:
    // Six rows of twelve cells, top row first: "#" is filled, "." an eye
    // and a space are left empty.
    static constexpr std::array<const char*, 6> rows{
        "  ########  ", "  #.####.#  ", "############", "  ########  ", "  ########  ", "   # #  # # ",
    };

    explicit PixelMascot(QWidget* parent = nullptr);

    // Every filled cell of the picture in `rect` as one path: squares of the
    // cell size plus 0.3, so that neighbours overlap and no seams show.
    static QPainterPath path(const QRectF& rect);
    // Fills the path once, antialiased, in the mark's colour.
    static void paint(QPainter& painter, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kestro
