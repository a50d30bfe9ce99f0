#include "chat/views/ChatLinkButton.h"

#include "chat/views/ChatStyle.h"

#include <QPainter>

namespace kestro {

ChatLinkButton::ChatLinkButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void ChatLinkButton::setTitle(const QString& title) {
    if (title == text())
        return;
    setText(title);
    setAccessibleName(title);
    updateGeometry();
    update();
}

QSize ChatLinkButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()) + 2, metrics.height());
}

QSize ChatLinkButton::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(std::min(sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("…")) * 4), metrics.height());
}

void ChatLinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont f = font();
    f.setUnderline(m_hovered || hasFocus());
    painter.setFont(f);
    QColor color = ChatStyle::link(this);
    if (isDown())
        color = ChatStyle::withAlpha(color, 0.7);
    painter.setPen(color);
    const QString shown = QFontMetrics(f).elidedText(text(), Qt::ElideMiddle, width());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void ChatLinkButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ChatLinkButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace kestro
