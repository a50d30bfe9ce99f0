#include "console/views/NewTabGhost.h"

#include "console/views/ConsoleColors.h"
#include "kit/FontSize.h"
#include "platform/Symbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kestro {

namespace {
constexpr int kGhostPad = 12;
constexpr int kGhostHeight = 28;
constexpr int kSymbol = 11;
constexpr int kGhostSpacing = 4;
const QString kLabel = QStringLiteral("New Tab");
} // namespace

NewTabGhost::NewTabGhost(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(kLabel);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont NewTabGhost::labelFont() const {
    QFont f = FontSize::sized(font(), 11.5);
    f.setWeight(QFont::Medium);
    return f;
}

void NewTabGhost::setGroup(bool isGroup) {
    if (isGroup == m_isGroup)
        return;
    m_isGroup = isGroup;
    setAccessibleName(isGroup ? QStringLiteral("Move Tab to End") : kLabel);
    updateGeometry();
    update();
}

QSize NewTabGhost::sizeHint() const {
    if (m_isGroup)
        return {3, 20};
    const double text = QFontMetricsF(labelFont()).horizontalAdvance(kLabel);
    return {static_cast<int>(std::ceil(kGhostPad + kSymbol + kGhostSpacing + text + kGhostPad)), kGhostHeight};
}

void NewTabGhost::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = ConsoleColors::tint(this);
    if (m_isGroup) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(QRectF(rect()), 1.5, 1.5);
        return;
    }
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = pill.height() / 2;
    QColor wash = tint;
    wash.setAlphaF(0.12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(wash);
    painter.drawRoundedRect(pill, radius, radius);
    QColor edge = tint;
    edge.setAlphaF(0.6);
    QPen dashed(edge, 1);
    dashed.setDashPattern({3, 3});
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(pill, radius, radius);

    const QRectF symbol(kGhostPad, (height() - kSymbol) / 2.0, kSymbol, kSymbol);
    Symbols::paint(painter, symbol, QStringLiteral("plus"), tint);
    painter.setFont(labelFont());
    painter.setPen(tint);
    painter.drawText(QRectF(symbol.right() + kGhostSpacing, 0, width() - symbol.right() - kGhostSpacing, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, kLabel);
}

} // namespace kestro
