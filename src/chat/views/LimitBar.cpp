#include "chat/views/LimitBar.h"

#include "chat/views/ChatCardFrame.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "kit/SystemColors.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kestro {

LimitBar::LimitBar(const QString& label, double fraction, std::optional<QString> trailing, QWidget* parent)
    : QWidget(parent), m_label(label), m_fraction(fraction), m_trailing(std::move(trailing)) {
    setAccessibleName(text());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ChatContext::follow(this, [this] { applyScale(); });
}

QString LimitBar::percent(double fraction) {
    const double value = std::isfinite(fraction) ? std::round(fraction * 100) : 0;
    return QString::number(qint64(value)) + QLatin1Char('%');
}

LimitBar::Tone LimitBar::tone(double fraction) {
    if (fraction > 0.9)
        return Tone::red;
    if (fraction > 0.7)
        return Tone::orange;
    return Tone::accent;
}

double LimitBar::fillWidth(double fraction, double track) {
    const double share = !std::isfinite(fraction) || fraction < 0 ? 0 : fraction < 1 ? fraction * track : track;
    return std::max(4.0, share);
}

QString LimitBar::text() const {
    QString line = m_label + QLatin1Char(' ') + percent(m_fraction);
    if (m_trailing)
        line += QStringLiteral(", ") + *m_trailing;
    return line;
}

void LimitBar::applyScale() {
    updateGeometry();
    update();
}

QSize LimitBar::sizeHint() const {
    const double z = ChatContext::scaleOf(this);
    const QFontMetrics label(ChatStyle::font(12.5, z, QFont::Medium));
    return QSize(ChatStyle::pixels(240, z), label.height() + ChatStyle::pixels(4 + 5, z));
}

QSize LimitBar::minimumSizeHint() const { return QSize(ChatStyle::pixels(120, ChatContext::scaleOf(this)), sizeHint().height()); }

void LimitBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double z = ChatContext::scaleOf(this);
    const QFont labelFont = ChatStyle::font(12.5, z, QFont::Medium);
    const QFont percentFont = ChatStyle::font(12, z);
    const QFont trailingFont = ChatStyle::font(11.5, z);
    const QFontMetricsF lm(labelFont);
    const double baseline = lm.ascent();
    const QColor secondary = ChatCardFrame::ink(ChatStyle::secondary(this), this);
    const QColor tertiary = ChatCardFrame::ink(ChatStyle::tertiary(this), this);

    double x = 0;
    double right = width();
    if (m_trailing) {
        p.setFont(trailingFont);
        p.setPen(tertiary);
        const double w = QFontMetricsF(trailingFont).horizontalAdvance(*m_trailing);
        right = std::max(0.0, width() - w);
        p.drawText(QPointF(right, baseline), *m_trailing);
        right -= ChatStyle::length(8, z);
    }
    p.setFont(labelFont);
    p.setPen(ChatStyle::primary(this));
    const double labelRoom = std::max(0.0, right - x - QFontMetricsF(percentFont).horizontalAdvance(QStringLiteral("100%")) - 8);
    const QString label = lm.elidedText(m_label, Qt::ElideRight, labelRoom);
    p.drawText(QPointF(x, baseline), label);
    x += lm.horizontalAdvance(label) + ChatStyle::length(6, z);
    p.setFont(percentFont);
    p.setPen(secondary);
    p.drawText(QPointF(x, baseline), percent(m_fraction));

    const double barHeight = ChatStyle::length(5, z);
    const QRectF track(0, lm.height() + ChatStyle::length(4, z), width(), barHeight);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, barHeight / 2, barHeight / 2);
    p.fillPath(trackPath, ChatStyle::quaternary(this));
    QColor fill;
    switch (tone(m_fraction)) {
    case Tone::red: fill = ChatStyle::resolve(SystemColors::red(), this); break;
    case Tone::orange: fill = ChatStyle::resolve(SystemColors::orange(), this); break;
    case Tone::accent: fill = ChatStyle::tint(this); break;
    }
    QPainterPath fillPath;
    const QRectF filled(track.left(), track.top(), std::min(track.width(), fillWidth(m_fraction, track.width())), barHeight);
    fillPath.addRoundedRect(filled, barHeight / 2, barHeight / 2);
    p.fillPath(fillPath, fill);
}

} // namespace kestro
