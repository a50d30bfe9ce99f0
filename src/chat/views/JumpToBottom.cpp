#include "chat/views/JumpToBottom.h"

#include "chat/views/ChatStyle.h"
#include "kit/ScaleEffect.h"
#include "kit/SpringValue.h"
#include "platform/Symbols.h"

#include <QPainter>

namespace kestro {

namespace {
constexpr double kJumpResponse = 0.2;
constexpr double kJumpFromScale = 0.9;
// The arrow as a semibold 12-point symbol stands.
constexpr double kJumpArrow = 12;
} // namespace

JumpToBottom::JumpToBottom(QWidget* parent)
    : QAbstractButton(parent), m_effect(new ScaleEffect(QPointF(0.5, 0.5), this)),
      m_appearance(new SpringValue(this, kJumpResponse)) {
    setFixedSize(kSide, kSide);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
    setToolTip(QStringLiteral("Jump to Latest"));
    setAccessibleName(QStringLiteral("Jump to latest message"));
    // It draws from its pointer and press state and its palette alone: the
    // effect sees all of them.
    m_effect->setKeepsPicture(true);
    setGraphicsEffect(m_effect);
    connect(m_appearance, &SpringValue::valueChanged, this, &JumpToBottom::step);
    step(0);
    hide();
}

double JumpToBottom::appearance() const { return m_appearance->value(); }

void JumpToBottom::setShown(bool shown) {
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (shown) {
        show();
        raise();
    }
    m_appearance->setTarget(shown ? 1 : 0);
    step(m_appearance->value());
}

void JumpToBottom::step(double appearance) {
    m_effect->setScale(kJumpFromScale + (1 - kJumpFromScale) * appearance);
    m_effect->setOpacity(appearance);
    if (!m_shown && appearance <= 0)
        hide();
}

void JumpToBottom::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    ChatStyle::paintGlass(p, circle, circle.height() / 2, this);
    if (underMouse() || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(ChatStyle::withAlpha(ChatStyle::primary(this), isDown() ? 0.14 : 0.07));
        p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
    const double side = kJumpArrow;
    const QRectF arrow((width() - side) / 2, (height() - side) / 2, side, side);
    // Drawn twice a hair apart: the set's arrow is a regular weight.
    const QColor ink = ChatStyle::primary(this);
    Symbols::paint(p, arrow, QStringLiteral("arrow.down"), ink);
    Symbols::paint(p, arrow.translated(0.35, 0), QStringLiteral("arrow.down"), ink);
}

} // namespace kestro
