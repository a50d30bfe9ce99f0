#include "chat/views/ChatCardButton.h"

#include "chat/views/ChatCardFrame.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "platform/ColorMath.h"

#include <QPainter>
#include <QPainterPath>

namespace kestro {

ChatCardButton::ChatCardButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {
    setAccessibleName(title);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
    ChatContext::follow(this, [this] { applyScale(); });
}

void ChatCardButton::applyScale() {
    setFont(ChatStyle::font(12, ChatContext::scaleOf(this), QFont::Medium));
    updateGeometry();
    update();
}

void ChatCardButton::setProminent(bool prominent) {
    if (prominent == m_prominent)
        return;
    m_prominent = prominent;
    update();
}

void ChatCardButton::setRinged(bool ringed) {
    if (ringed == m_ringed)
        return;
    m_ringed = ringed;
    update();
}

QSize ChatCardButton::sizeHint() const {
    const double z = ChatContext::scaleOf(this);
    const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
    // Room for the ring outside the button.
    return {text.width() + ChatStyle::pixels(20, z) + 8, text.height() + ChatStyle::pixels(8, z) + 8};
}

void ChatCardButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(4, 4, -4, -4);
    const double radius = std::min(shape.height() / 2, ChatStyle::length(7, ChatContext::scaleOf(this)));
    const QColor tint = ChatStyle::tint(this);
    QColor fill;
    QColor ink;
    if (m_prominent) {
        fill = tint;
        if (isDown())
            fill = fill.darker(115);
        // Whichever of white and black reads better on the tint.
        ink = ColorMath::contrast(QColor(Qt::white), fill) >= ColorMath::contrast(QColor(Qt::black), fill)
                  ? QColor(Qt::white)
                  : QColor(Qt::black);
    } else {
        fill = ChatStyle::quaternary(this);
        if (underMouse() && isEnabled())
            fill = ChatStyle::withAlpha(fill, 1.6);
        if (isDown())
            fill = ChatStyle::withAlpha(fill, 2.2);
        ink = ChatStyle::primary(this);
    }
    if (!isEnabled()) {
        fill = ChatStyle::withAlpha(fill, 0.45);
        ink = ChatCardFrame::ink(ChatStyle::tertiary(this), this);
    }
    QPainterPath path;
    path.addRoundedRect(shape, radius, radius);
    p.fillPath(path, fill);
    if (!m_prominent) {
        p.setPen(QPen(ChatStyle::separator(this), 1));
        p.drawPath(path);
    }
    if (m_ringed || hasFocus()) {
        p.setPen(QPen(tint, 1.5));
        p.setBrush(Qt::NoBrush);
        const QRectF ring = shape.adjusted(-3, -3, 3, 3);
        p.drawRoundedRect(ring, radius + 3, radius + 3);
    }
    p.setPen(ink);
    p.setFont(font());
    p.drawText(shape, Qt::AlignCenter, text());
}

} // namespace kestro
