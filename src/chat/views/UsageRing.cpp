#include "chat/views/UsageRing.h"

#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "kit/SystemColors.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {
constexpr double kRingLine = 2;
constexpr double kRingSliver = 0.02;
} // namespace

UsageRing::UsageRing(double fraction, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFraction(fraction);
}

void UsageRing::setFraction(double fraction) {
    if (std::isnan(fraction))
        fraction = 0;
    if (fraction == m_fraction && !accessibleName().isEmpty())
        return;
    m_fraction = fraction;
    setAccessibleName(accessibleText(fraction));
    update();
}

UsageRing::Tone UsageRing::tone(double fraction) {
    if (fraction > 0.9)
        return Tone::red;
    if (fraction > 0.7)
        return Tone::orange;
    return Tone::secondary;
}

double UsageRing::sweep(double fraction) { return std::clamp(std::max(fraction, kRingSliver), 0.0, 1.0); }

QString UsageRing::accessibleText(double fraction) {
    // Truncated, not rounded; the nudge keeps a share such as 0.29, which
    // the binary fraction holds as 28.999… percent, at 29.
    const double percent = std::isfinite(fraction) ? fraction * 100 : 0;
    const auto whole = qint64(std::trunc(percent + (percent < 0 ? -1e-9 : 1e-9)));
    return QString::number(whole) + QStringLiteral(" percent used");
}

QSize UsageRing::sizeHint() const {
    const int side = ChatStyle::pixels(11, ChatContext::scaleOf(this));
    return QSize(side, side);
}

void UsageRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height()) - kRingLine;
    if (side <= 0)
        return;
    const QRectF circle(QPointF((width() - side) / 2, (height() - side) / 2), QSizeF(side, side));
    QPen track(ChatStyle::quaternary(this), kRingLine);
    track.setCapStyle(Qt::FlatCap);
    painter.setPen(track);
    painter.drawEllipse(circle);

    QColor color;
    switch (tone(m_fraction)) {
    case Tone::red: color = ChatStyle::resolve(SystemColors::red(), this); break;
    case Tone::orange: color = ChatStyle::resolve(SystemColors::orange(), this); break;
    case Tone::secondary: color = ChatStyle::secondary(this); break;
    }
    QPen arc(color, kRingLine);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // From the top, clockwise: Qt's angles run counter-clockwise from three
    // o'clock in sixteenths of a degree.
    const double span = sweep(m_fraction);
    if (span >= 1)
        painter.drawEllipse(circle);
    else
        painter.drawArc(circle, 90 * 16, -int(std::lround(span * 360 * 16)));
}

} // namespace kestro
