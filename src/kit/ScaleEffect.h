#pragma once

#include <QGraphicsEffect>
#include <QPointF>

namespace kestro {

// Draws a view scaled about an anchor (a fraction of its size: (0, 0.5) is
// its leading edge's middle, (0.5, 0.5) its centre) and faded, with room
// outside the view's own rectangle for what grows past it. The view is
// drawn as a picture, so it is for views in motion.
class ScaleEffect : public QGraphicsEffect {
public:
    ScaleEffect(QPointF anchor, QObject* parent = nullptr);

    double scale() const { return m_scale; }
    void setScale(double scale);
    void setOpacity(double opacity);
    // Draws the view moved by `offset`, for views that slide into place.
    void setOffset(QPointF offset);

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    QPointF m_anchor;
    double m_scale = 1;
    double m_opacity = 1;
    QPointF m_offset;
};

} // namespace kestro
