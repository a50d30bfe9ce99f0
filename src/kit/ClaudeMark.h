#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace kestro {

// The outline of the Claude mark: twelve rays of unequal length around a
// small disc, sized by the shorter side of the rectangle and centred in it.
namespace ClaudeBurst {
QPainterPath path(const QRectF& rect);
} // namespace ClaudeBurst

// The Claude mark in one colour, in the largest square that fits the view.
class ClaudeMark : public QWidget {
public:
    explicit ClaudeMark(QColor color = clay(), QWidget* parent = nullptr);

    // The mark's own colour, #D97757.
    static QColor clay();
    // Fills the burst into the largest square of `rect`, antialiased.
    static void paint(QPainter& painter, const QRectF& rect, const QColor& color);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    // How opaque the mark is drawn, 0 to 1: a pulse fades it without a
    // graphics effect, whose every step would take the mark's picture
    // through its whole window.
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    double m_opacity = 1;
};

} // namespace kestro
