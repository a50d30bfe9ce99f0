#include "console/views/ThemeSwatch.h"

#include "console/views/ConsoleColors.h"
#include "kit/ClickToggleAccessible.h"
#include "kit/Theme.h"
#include "kit/WindowAppearance.h"

#include <QPainter>
#include <QPainterPath>

namespace kestro {

namespace {
constexpr int kSide = ThemeSwatch::kCircle + 2 * ThemeSwatch::kPadding;
constexpr int kDot = 8;
} // namespace

ThemeSwatch::ThemeSwatch(PaneTheme theme, QWidget* parent) : QAbstractButton(parent), m_theme(std::move(theme)) {
    setCheckable(true);
    ClickToggleAccessible::apply(this);
    // The editor decides the selection: a click only reports the choice.
    setAutoExclusive(false);
    setFixedSize(kSide, kSide);
    setToolTip(m_theme.name);
    setAccessibleName(m_theme.name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize ThemeSwatch::sizeHint() const { return {kSide, kSide}; }

bool ThemeSwatch::hitButton(const QPoint& pos) const {
    const QPointF centre(kSide / 2.0, kSide / 2.0);
    const QPointF d = QPointF(pos) - centre;
    return d.x() * d.x() + d.y() * d.y() <= (kCircle / 2.0) * (kCircle / 2.0);
}

void ThemeSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = WindowAppearance::isDark(this);
    const QRectF circle(kPadding, kPadding, kCircle, kCircle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ConsoleColors::background(m_theme).resolve(dark));
    painter.drawEllipse(circle);
    const QColor accent = m_theme.accent.value_or(Theme::brand());
    painter.setBrush(accent);
    painter.drawEllipse(QRectF(circle.center() - QPointF(kDot / 2.0, kDot / 2.0), QSizeF(kDot, kDot)));
    // A one-pixel border inside the circle.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ConsoleColors::quaternary(this), 1));
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    if (isChecked()) {
        QColor ring = ConsoleColors::primary(this);
        ring.setAlphaF(0.8);
        painter.setPen(QPen(ring, 2));
        painter.drawEllipse(QRectF(1, 1, kSide - 2, kSide - 2));
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawEllipse(QRectF(0.5, 0.5, kSide - 1, kSide - 1));
    }
}

} // namespace kestro
