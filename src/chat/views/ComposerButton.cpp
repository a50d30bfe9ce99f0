#include "chat/views/ComposerButton.h"

#include "chat/views/ChatStyle.h"
#include "platform/Symbols.h"

#include <QPainter>

namespace kestro {

ComposerButton::ComposerButton(const QString& symbol, const QString& help, bool tinted, std::function<void()> action,
                               QWidget* parent)
    : ComposerControl(std::move(action), parent), m_symbol(symbol), m_tinted(tinted) {
    setHelp(help);
}

void ComposerButton::setSymbol(const QString& symbol) {
    if (m_symbol == symbol)
        return;
    m_symbol = symbol;
    update();
}

void ComposerButton::setHelp(const QString& help) {
    setToolTip(help);
    setAccessibleName(help);
}

void ComposerButton::setTinted(bool tinted) {
    if (m_tinted == tinted)
        return;
    m_tinted = tinted;
    update();
}

QColor ComposerButton::symbolColor() const { return m_tinted ? ChatStyle::tint(this) : ChatStyle::secondary(this); }

void ComposerButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = ChatStyle::length(13, scale());
    const QRectF symbol((width() - s) / 2, (height() - s) / 2, s, s);
    QColor color = symbolColor();
    if (isDown())
        color = ChatStyle::withAlpha(color, 0.7);
    Symbols::paint(painter, symbol, m_symbol, color);
}

} // namespace kestro
