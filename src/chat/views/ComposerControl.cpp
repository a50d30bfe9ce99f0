#include "chat/views/ComposerControl.h"

#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"

namespace kestro {

ComposerControl::ComposerControl(std::function<void()> action, QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    ChatContext::follow(this, [this] {
        m_z = ChatContext::scaleOf(this);
        setFixedSize(sizeHint());
        update();
    });
}

QSize ComposerControl::sizeHint() const {
    const int side = ChatStyle::pixels(28, m_z);
    return QSize(side, side);
}

} // namespace kestro
