#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace kestro {

// The application's mark on a rounded square of a given colour: the square
// (corner radius 0.24 × side) fills the largest square that fits, centred,
// and the mark, 0.66 × side wide, stands on it in the mark's ink for that
// colour. Pure decoration: it takes no clicks and is hidden from screen
// readers.
class KestroMark : public QWidget {
    Q_OBJECT
public:
    explicit KestroMark(const QColor& color, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    struct Geometry {
        QRectF plate;
        double radius = 0;
        QRectF glyph;
    };
    // Where the tile and the glyph go in the largest square that fits in
    // `rect`: corners of 0.24 × side, a glyph 0.66 × side wide at the
    // glyph's own proportions, both centred.
    static Geometry geometry(const QRectF& rect);
    // Draws the mark into the largest square that fits in `rect`.
    static void paint(QPainter& painter, const QRectF& rect, const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

} // namespace kestro
