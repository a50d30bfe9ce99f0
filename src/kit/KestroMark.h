#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace kestro {

// The application's mark on a rounded square of a given colour: the square
// (corner radius 0.24 × side) fills the largest square that fits, centred,
// and the mark, 0.66 × side wide, stands on it in the mark's ink for that
// colour. Pure decoration: it takes no clicks.
class KestroMark : public QWidget {
    Q_OBJECT
public:
    explicit KestroMark(const QColor& color, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    // Draws the mark into the largest square that fits in `rect`.
    static void paint(QPainter& painter, const QRectF& rect, const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

} // namespace kestro
