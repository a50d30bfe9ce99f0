#include "chat/views/ChatCardDot.h"

#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"

#include <QPainter>

namespace kestro {

ChatCardDot::ChatCardDot(std::function<QColor(const QWidget*)> colour, QWidget* parent)
    : QWidget(parent), m_colour(std::move(colour)) {
    ChatContext::follow(this, [this] {
        const int side = ChatStyle::pixels(7, ChatContext::scaleOf(this));
        setFixedSize(side, side);
        update();
    });
}

void ChatCardDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_colour(this));
    p.drawEllipse(QRectF(rect()));
}

} // namespace kestro
