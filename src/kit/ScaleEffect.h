#pragma once

#include <QGraphicsEffect>
#include <QPixmap>
#include <QPointF>

namespace kestro {

// Draws a view scaled about an anchor (a fraction of its size: (0, 0.5) is
// its leading edge's middle, (0.5, 0.5) its centre) and faded, with room
// outside the view's own rectangle for what grows past it. The view is
// drawn as a picture, so it is for views in motion.
//
// Taking a view's picture walks every widget of its window. A view whose
// every change of look is known can have its picture kept while it moves
// (`setKeepsPicture`), taken anew only when the view changes: its size or
// pixel ratio, the pointer, a press, its palette or fonts, or a widget
// inside it saying so (`refresh`). At rest (full size, opaque, in place)
// the view draws itself as it would without the effect.
class ScaleEffect : public QGraphicsEffect {
public:
    ScaleEffect(QPointF anchor, QObject* parent = nullptr);

    void setKeepsPicture(bool keeps);

    // Takes the picture of every ScaleEffect on `changed` or around it
    // anew: for a widget whose look changed while a view that holds it is
    // in motion.
    static void refresh(const QWidget* changed);

    double scale() const { return m_scale; }
    void setScale(double scale);
    void setOpacity(double opacity);
    // Draws the view moved by `offset`, for views that slide into place.
    void setOffset(QPointF offset);

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;
    void sourceChanged(ChangeFlags flags) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void forgetPicture();

    QPixmap m_picture;
    QPoint m_pictureOffset;
    QSize m_pictureSize;
    bool m_keepsPicture = false;
    QPointF m_anchor;
    double m_scale = 1;
    double m_opacity = 1;
    QPointF m_offset;
};

} // namespace kestro
