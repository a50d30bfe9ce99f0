#include "console/views/DragPreview.h"

#include "console/views/PaneIcon.h"
#include "kit/FontSize.h"
#include "kit/WindowAppearance.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kestro {

namespace {
constexpr int kPreviewPad = 12;
constexpr int kPreviewIcon = 11;
constexpr int kPreviewSpacing = 6;
constexpr int kShadowRadius = 8;
constexpr int kShadowDrop = 3;

QFont titleFont() {
    QFont f = FontSize::sized(QApplication::font(), 11.5);
    f.setWeight(QFont::Medium);
    return f;
}

// `over` laid over the opaque colour `under`.
QColor blend(const QColor& under, const QColor& over) {
    const double a = over.alphaF();
    return QColor::fromRgbF(float(over.redF() * a + under.redF() * (1 - a)),
                            float(over.greenF() * a + under.greenF() * (1 - a)),
                            float(over.blueF() * a + under.blueF() * (1 - a)));
}

QPainterPath capsule(const QRectF& r) {
    QPainterPath path;
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    return path;
}
} // namespace

QSize DragPreview::size() const {
    const double text = QFontMetricsF(titleFont()).horizontalAdvance(m_title);
    const int width = static_cast<int>(std::ceil(kPreviewPad + kPreviewIcon + kPreviewSpacing + text + kPreviewPad));
    return {width + 2 * margin(), kHeight + 2 * margin()};
}

QPixmap DragPreview::render(qreal ratio, const QWidget* style) const {
    const QSize logical = size();
    QPixmap pixmap(logical * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    const bool dark = style && WindowAppearance::isDark(style);

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body(margin(), margin(), logical.width() - 2 * margin(), kHeight);

    painter.setPen(Qt::NoPen);
    if (m_translucent) {
        // The shadow: black at 25 % fading out over its radius, 3 px lower.
        for (int step = kShadowRadius; step >= 1; --step) {
            const double spread = step;
            QColor shade(0, 0, 0);
            shade.setAlphaF(0.25 / kShadowRadius * (1.0 - (spread - 1) / kShadowRadius));
            painter.setBrush(shade);
            painter.drawPath(capsule(body.translated(0, kShadowDrop).adjusted(-spread, -spread, spread, spread)));
        }
    }

    // The material: the window colour, slightly translucent where that shows.
    QColor material = dark ? QColor(44, 44, 46, 235) : QColor(246, 246, 246, 235);
    if (!m_translucent)
        material.setAlpha(255);
    QColor separator = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    separator.setAlphaF(dark ? 0.16 : 0.12);
    if (m_translucent) {
        painter.setBrush(material);
        painter.drawPath(capsule(body));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(separator, 1));
        painter.drawPath(capsule(body.adjusted(0.5, 0.5, -0.5, -0.5)));
    } else {
        // The server does not always honour the drag window's mask, and what
        // it shows of a clear pixel is white. So the corners take the colour
        // of the place the drag starts from, where the capsule mostly
        // travels, and not one pixel is clear.
        const QColor under = style ? style->palette().color(QPalette::Window)
                                   : WindowAppearance::palette(dark).color(QPalette::Window);
        painter.fillRect(QRectF(QPointF(0, 0), logical), QColor(under.rgb()));
        painter.setBrush(material);
        painter.setPen(QPen(blend(material, separator), 1));
        painter.drawPath(capsule(body.adjusted(0.5, 0.5, -0.5, -0.5)));
        painter.setPen(Qt::NoPen);
    }

    const QColor text = dark ? QColor(235, 235, 240) : QColor(29, 29, 31);
    const QRectF icon(body.left() + kPreviewPad, body.center().y() - kPreviewIcon / 2.0, kPreviewIcon, kPreviewIcon);
    PaneIcon::paint(painter, icon, m_isClaude, text);
    painter.setFont(titleFont());
    painter.setPen(text);
    const QRectF title(icon.right() + kPreviewSpacing, body.top(), body.right() - kPreviewPad - icon.right() - kPreviewSpacing + 1,
                       body.height());
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
    return pixmap;
}

} // namespace kestro
