#include "chat/views/ChatCardSymbol.h"

#include "chat/views/ChatCardFrame.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "platform/Symbols.h"

#include <QPainter>

namespace kestro {

ChatCardSymbol::ChatCardSymbol(const QString& symbol, double size, ChatCardLabel::Shade shade, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_size(size), m_shade(shade) {
    ChatContext::follow(this, [this] {
        const int side = ChatStyle::pixels(m_size * 1.15, ChatContext::scaleOf(this));
        setFixedSize(side, side);
        update();
    });
}

void ChatCardSymbol::setSymbol(const QString& symbol) {
    m_symbol = symbol;
    update();
}

void ChatCardSymbol::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor ink;
    switch (m_shade) {
    case ChatCardLabel::Shade::primary: ink = ChatStyle::primary(this); break;
    case ChatCardLabel::Shade::secondary: ink = ChatStyle::secondary(this); break;
    case ChatCardLabel::Shade::tertiary: ink = ChatStyle::tertiary(this); break;
    case ChatCardLabel::Shade::tint: ink = ChatStyle::tint(this); break;
    case ChatCardLabel::Shade::red: ink = ChatStyle::red(this); break;
    }
    Symbols::paint(p, QRectF(rect()), m_symbol, ChatCardFrame::ink(ink, this));
}

} // namespace kestro
