#include "console/views/PaneStylePreview.h"

#include "console/PaneTheme.h"
#include "console/views/ConsoleColors.h"
#include "console/views/KestroTerminalView.h"
#include "kit/Theme.h"
#include "kit/WindowAppearance.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kestro {

namespace {
constexpr int kMinHeight = 64;
constexpr double kRadius = 8;
} // namespace

PaneStylePreview::PaneStylePreview(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Preview"));
}

void PaneStylePreview::setStyle(const PaneStyle& style) {
    if (style == m_style)
        return;
    m_style = style;
    updateGeometry();
    update();
}

void PaneStylePreview::setProject(const QString& word) {
    if (word == m_project)
        return;
    m_project = word;
    update();
}

QString PaneStylePreview::promptLine() const { return QStringLiteral("~/") + m_project + QStringLiteral(" % claude"); }

bool PaneStylePreview::isDark() const {
    if (const auto scheme = PaneTheme::named(m_style.theme).colorScheme())
        return *scheme == PaneTheme::ColorScheme::dark;
    return WindowAppearance::isDark(this);
}

QColor PaneStylePreview::background() const { return ConsoleColors::background(PaneTheme::named(m_style.theme)).resolve(isDark()); }

QFont PaneStylePreview::sampleFont() const { return KestroTerminalView::fontAt(m_style, m_style.pointSize()); }

QSizeF PaneStylePreview::cursorSize() const { return {0.6 * m_style.pointSize(), 1.2 * m_style.pointSize()}; }

QSize PaneStylePreview::sizeHint() const {
    const QFontMetricsF metrics(sampleFont());
    const double line = std::max(metrics.height(), cursorSize().height());
    const int height = int(std::ceil(2 * kPadding + 2 * line + kLineSpacing));
    return {294, std::max(kMinHeight, height)};
}

QSize PaneStylePreview::minimumSizeHint() const { return {0, sizeHint().height()}; }

void PaneStylePreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PaneTheme theme = PaneTheme::named(m_style.theme);
    const bool dark = isDark();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    painter.fillPath(shape, ConsoleColors::background(theme).resolve(dark));
    painter.strokePath(shape, QPen(ConsoleColors::quaternary(this), 1));

    const QFont font = sampleFont();
    const QFontMetricsF metrics(font);
    const QSizeF cursor = cursorSize();
    const double line = std::max(metrics.height(), cursor.height());
    const double room = width() - 2.0 * kPadding;
    painter.setFont(font);
    painter.setPen(theme.textColor().resolve(dark));
    const QRectF first(kPadding, kPadding, room, line);
    painter.drawText(first, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(promptLine(), Qt::ElideRight, room));
    const QRectF second(kPadding, first.bottom() + kLineSpacing, room, line);
    const QString reply = metrics.elidedText(replyLine(), Qt::ElideRight, std::max(0.0, room - cursor.width()));
    painter.drawText(second, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, reply);
    const double x = second.left() + metrics.horizontalAdvance(reply);
    if (x + cursor.width() <= second.right() + 0.5)
        painter.fillRect(QRectF(QPointF(x, second.center().y() - cursor.height() / 2), cursor),
                         theme.accent.value_or(Theme::brand()));
}

} // namespace kestro
