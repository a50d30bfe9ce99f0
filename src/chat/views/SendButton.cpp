#include "chat/views/SendButton.h"

#include "chat/views/ChatStyle.h"
#include "kit/SpringValue.h"
#include "platform/Symbols.h"

#include <QPainter>

namespace kestro {

namespace {

constexpr double kFaceResponse = 0.2;

} // namespace

SendButton::SendButton(bool isWorking, bool canSend, std::function<void()> action, QWidget* parent)
    : ComposerControl(std::move(action), parent), m_working(isWorking), m_canSend(canSend) {
    m_face = new SpringValue(this, kFaceResponse, 1.0, showsStop() ? 1.0 : 0.0);
    connect(m_face, &SpringValue::valueChanged, this, [this] { update(); });
    apply();
}

SendButton::~SendButton() = default;

void SendButton::setState(bool isWorking, bool canSend) {
    if (m_working == isWorking && m_canSend == canSend)
        return;
    m_working = isWorking;
    m_canSend = canSend;
    apply();
}

void SendButton::apply() {
    setEnabled(showsStop() || m_canSend);
    setToolTip(help());
    setAccessibleName(accessibleLabel());
    m_face->setTarget(showsStop() ? 1.0 : 0.0);
    update();
}

QString SendButton::symbol() const { return showsStop() ? QStringLiteral("stop.fill") : QStringLiteral("arrow.up"); }

QString SendButton::help() const {
    return showsStop() ? QStringLiteral("Stop (Esc)") : QStringLiteral("Send (Return)");
}

QString SendButton::accessibleLabel() const {
    return showsStop() ? QStringLiteral("Stop Claude") : QStringLiteral("Send");
}

void SendButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = ChatStyle::length(28, scale());
    const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
    QColor fill = isTinted() ? ChatStyle::tint(this) : ChatStyle::quaternary(this);
    if (isDown())
        fill = fill.darker(115);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    // The two faces cross-fade in place: the stop square is the smaller.
    const double stop = m_face->value();
    const auto face = [&](const QString& name, double size, double opacity) {
        if (opacity <= 0)
            return;
        const double s = ChatStyle::length(size, scale());
        const QRectF box(circle.center().x() - s / 2, circle.center().y() - s / 2, s, s);
        // The bold weight: the symbol drawn twice, a hair apart.
        const QColor white = ChatStyle::withAlpha(QColor(Qt::white), opacity);
        Symbols::paint(painter, box, name, white);
        Symbols::paint(painter, box.translated(0.35 * scale(), 0), name, white);
    };
    face(QStringLiteral("arrow.up"), 13, 1 - stop);
    face(QStringLiteral("stop.fill"), 10, stop);
}

} // namespace kestro
