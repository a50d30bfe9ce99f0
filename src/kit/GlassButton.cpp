#include "kit/GlassButton.h"

#include "kit/Shades.h"
#include "kit/TranslucentFill.h"
#include "kit/WindowAppearance.h"
#include "platform/Symbols.h"

#include <QPainter>

#include <cmath>

namespace kestro {

QColor glassFill(bool dark) { return dark ? QColor(44, 44, 46, 200) : QColor(250, 250, 252, 210); }

void paintGlass(QPainter& painter, const QRectF& rect, double radius, bool dark) {
    const QColor fill = glassFill(dark);
    QColor edge = Shades::primary(dark);
    edge.setAlphaF(dark ? 0.16 : 0.10);
    QPen border(edge);
    border.setWidthF(1.0);
    painter.setRenderHint(QPainter::Antialiasing);
    drawTranslucentRoundedRect(painter, rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, border, fill);
}

GlassButton::GlassButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setAccessibleName(text);
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
}

namespace {
constexpr double kGlassSymbolGap = 6;
double glassSymbolSize(const QFontMetrics& metrics) { return metrics.height() * 0.8; }
} // namespace

void GlassButton::setProminent(const QColor& tint) {
    m_tint = tint;
    update();
}

void GlassButton::setSymbol(const QString& symbol) {
    m_symbol = symbol;
    updateGeometry();
    update();
}

QSize GlassButton::sizeHint() const {
    const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
    const int symbol = m_symbol.isEmpty() ? 0 : int(std::ceil(glassSymbolSize(fontMetrics()) + kGlassSymbolGap));
    return {text.width() + symbol + 28, std::max(28, text.height() + 12)};
}

void GlassButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool dark = WindowAppearance::isDark(this);
    const QRectF shape(rect());
    if (m_tint.isValid()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isEnabled() ? m_tint : m_tint.darker(140));
        p.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    } else {
        paintGlass(p, shape, shape.height() / 2, dark);
    }
    if ((underMouse() || isDown()) && isEnabled()) {
        QColor press = Shades::primary(dark);
        press.setAlphaF(isDown() ? 0.12 : 0.06);
        p.setPen(Qt::NoPen);
        p.setBrush(press);
        p.drawRoundedRect(shape.adjusted(1, 1, -1, -1), shape.height() / 2 - 1, shape.height() / 2 - 1);
    }
    if (hasFocus()) {
        p.setPen(QPen(Shades::tint(this), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(shape.adjusted(1, 1, -1, -1), shape.height() / 2 - 1, shape.height() / 2 - 1);
    }
    QColor ink = m_tint.isValid() ? QColor(Qt::white) : Shades::primary(dark);
    if (!isEnabled())
        ink.setAlphaF(0.35);
    p.setPen(ink);
    if (m_symbol.isEmpty()) {
        p.drawText(rect(), Qt::AlignCenter, text());
        return;
    }
    const double symbol = glassSymbolSize(fontMetrics());
    const double textWidth = fontMetrics().horizontalAdvance(text());
    const double left = (width() - symbol - kGlassSymbolGap - textWidth) / 2;
    Symbols::paint(p, QRectF(left, (height() - symbol) / 2, symbol, symbol), m_symbol, ink);
    p.drawText(QRectF(left + symbol + kGlassSymbolGap, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
               text());
}

} // namespace kestro
