#include "kit/Popover.h"

#include "kit/ContinuousCorners.h"

#include <QPainter>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace kestro::Popover {

QPainterPath outline(const QSize& size, bool arrowOnLeft, double tipY, double radius, double arrowDepth,
                     double arrowWidth) {
    const QRectF body = QRectF(QPointF(0, 0), size).adjusted(arrowDepth, 0, -arrowDepth, 0);
    QPainterPath path = ContinuousCorners::path(body, radius);
    const double base = arrowOnLeft ? body.left() + 1 : body.right() - 1;
    const double tip = arrowOnLeft ? 0 : size.width();
    QPainterPath arrow;
    arrow.moveTo(base, tipY - arrowWidth / 2.0);
    arrow.lineTo(tip, tipY);
    arrow.lineTo(base, tipY + arrowWidth / 2.0);
    arrow.closeSubpath();
    return path.united(arrow);
}

void paint(QPainter& painter, const QRect& window, const QPainterPath& outline, const QColor& background, bool dark) {
    painter.fillRect(window, background);
    painter.setRenderHint(QPainter::Antialiasing);
    // Twice as wide as it shows: the outer half falls outside the shape.
    painter.setPen(QPen(dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 50), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

Placement beside(const QWidget& anchorView, const QSize& size, int gap, double inset) {
    const QRect anchor(anchorView.mapToGlobal(QPoint(0, 0)), anchorView.size());
    Placement placement;
    placement.at = QPoint(anchor.right() + 1 + gap, anchor.center().y() - size.height() / 2);
    if (QScreen* screen = anchorView.screen()) {
        const QRect room = screen->availableGeometry();
        placement.at.setY(
            std::clamp(placement.at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height())));
        if (placement.at.x() + size.width() > room.right() + 1) {
            placement.at.setX(std::max(room.left(), anchor.left() - gap - size.width()));
            placement.arrowOnLeft = false;
        }
    }
    placement.tipY = std::clamp(anchor.center().y() + 0.5 - placement.at.y(), inset,
                                std::max(inset, size.height() - inset));
    return placement;
}

QPoint belowOrAbove(const QWidget& anchorView, const QSize& size, int gap, bool above, bool leftAligned) {
    const QRect anchor(anchorView.mapToGlobal(QPoint(0, 0)), anchorView.size());
    const int below = anchor.bottom() + 1 + gap;
    const int over = anchor.top() - gap - size.height();
    QPoint at(leftAligned ? anchor.left() : anchor.left() + (anchor.width() - size.width()) / 2, above ? over : below);
    if (QScreen* screen = anchorView.screen()) {
        const QRect room = screen->availableGeometry();
        if (above && at.y() < room.top())
            at.setY(below);
        else if (!above && at.y() + size.height() > room.bottom() + 1)
            at.setY(over);
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - size.width())));
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height())));
    }
    return at;
}

} // namespace kestro::Popover
