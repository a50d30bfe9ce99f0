#include "chat/views/ChatCardLabel.h"

#include "chat/views/ChatCardFrame.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"

#include <QEvent>

namespace kestro {

ChatCardLabel::ChatCardLabel(const QString& text, double size, QWidget* parent, QFont::Weight weight, Shade shade)
    : QLabel(parent), m_size(size), m_weight(weight), m_shade(shade) {
    setTextFormat(Qt::PlainText);
    setText(text);
    ChatContext::follow(this, [this] { apply(); });
    apply();
}

void ChatCardLabel::setMonospaced(bool monospaced) {
    m_monospaced = monospaced;
    apply();
}

void ChatCardLabel::setShade(Shade shade) {
    m_shade = shade;
    apply();
}

void ChatCardLabel::setSelectable(bool selectable) {
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       : Qt::NoTextInteraction);
}

void ChatCardLabel::apply() {
    if (m_applying)
        return;
    m_applying = true;
    const double z = ChatContext::scaleOf(this);
    QFont f = m_monospaced ? ChatStyle::monospaced(m_size, z) : ChatStyle::font(m_size, z, m_weight);
    if (m_monospaced)
        f.setWeight(m_weight);
    setFont(f);
    QColor ink;
    switch (m_shade) {
    case Shade::primary: ink = ChatStyle::primary(this); break;
    case Shade::secondary: ink = ChatStyle::secondary(this); break;
    case Shade::tertiary: ink = ChatStyle::tertiary(this); break;
    case Shade::tint: ink = ChatStyle::tint(this); break;
    case Shade::red: ink = ChatStyle::red(this); break;
    }
    // Only the text's roles are the label's own: the background, against
    // which the ink is worked out, stays the one it inherits as that
    // changes.
    QPalette p;
    p.setColor(QPalette::WindowText, ChatCardFrame::ink(ink, this, fill()));
    p.setColor(QPalette::Text, p.color(QPalette::WindowText));
    setPalette(p);
    m_window = palette().color(QPalette::Window);
    m_applying = false;
}

void ChatCardLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // The shade is worked out against the background the label inherits.
    if (event->type() == QEvent::ParentChange ||
        (event->type() == QEvent::PaletteChange && palette().color(QPalette::Window) != m_window))
        apply();
}

} // namespace kestro
