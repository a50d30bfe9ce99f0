#include "chat/views/ChatListRow.h"

#include "chat/views/ChatContext.h"
#include "chat/views/ChatRowHighlight.h"
#include "chat/views/ChatStyle.h"

#include <QPainter>

namespace kestro {

ChatListRow::ChatListRow(double width, QWidget* parent) : QAbstractButton(parent), m_width(width) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ChatContext::follow(this, [this] {
        m_z = ChatContext::scaleOf(this);
        updateGeometry();
        update();
    });
}

void ChatListRow::setHighlighted(bool highlighted) {
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

QSize ChatListRow::sizeHint() const { return chatListRowSize(m_width, m_z); }

QSize ChatListRow::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void ChatListRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    chatRowHighlight(painter, area, m_highlighted, false, 7, ChatStyle::tint(this));
    paintContent(painter, area);
}

void ChatListRow::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    if (m_hover && isEnabled())
        m_hover();
}

} // namespace kestro
