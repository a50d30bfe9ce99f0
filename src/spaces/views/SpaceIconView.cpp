#include "spaces/views/SpaceIconView.h"

#include "kit/KestroMark.h"
#include "platform/ColorMath.h"
#include "platform/Symbols.h"
#include "spaces/SpaceTheme.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kestro {

namespace {

const QString kEmojiFamily = QStringLiteral("Noto Color Emoji");

QFont systemFont(double pixels) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    return font;
}

} // namespace

SpaceIconView::SpaceIconView(const SpaceIcon& icon, const QColor& color, double size, const QString& name,
                             QWidget* parent)
    : QWidget(parent), m_icon(icon), m_color(color), m_size(size), m_name(name) {
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SpaceIconView::setIcon(const SpaceIcon& icon, const QColor& color, const QString& name) {
    if (icon == m_icon && color == m_color && name == m_name)
        return;
    m_icon = icon;
    m_color = color;
    m_name = name;
    update();
}

void SpaceIconView::setIconSize(double size) {
    m_size = size;
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    update();
}

QSize SpaceIconView::sizeHint() const {
    const int side = int(std::ceil(m_size));
    return {side, side};
}

QColor SpaceIconView::ink(const QColor& color) { return ColorMath::inkOn(color); }

void SpaceIconView::paint(QPainter& painter, const QPointF& topLeft, double size, const SpaceIcon& icon,
                          const QColor& color, const QString& name) {
    const QRectF square(topLeft, QSizeF(size, size));
    if (icon.kind() == SpaceIcon::Kind::mark) {
        KestroMark::paint(painter, square, color);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath tile;
    tile.addRoundedRect(square, 0.24 * size, 0.24 * size);
    QColor fill = color;
    if (icon.kind() == SpaceIcon::Kind::emoji)
        fill.setAlphaF(fill.alphaF() * 0.22f);
    painter.fillPath(tile, fill);

    switch (icon.kind()) {
    case SpaceIcon::Kind::symbol:
        // A name the registry does not know leaves the tile empty.
        if (Symbols::contains(icon.text())) {
            const double box = 0.5 * size;
            Symbols::paint(painter, QRectF(square.center() - QPointF(box / 2, box / 2), QSizeF(box, box)),
                           icon.text(), ink(color));
        }
        break;
    case SpaceIcon::Kind::emoji: {
        QFont font = systemFont(0.62 * size);
        font.setFamilies({kEmojiFamily, font.family()});
        painter.setFont(font);
        painter.setPen(QColor(Qt::black));
        painter.drawText(square, Qt::AlignCenter | Qt::TextSingleLine, icon.text());
        break;
    }
    case SpaceIcon::Kind::monogram: {
        const QString text = SpaceTheme::monogram(name);
        QFont font = systemFont(0.42 * size);
        font.setWeight(QFont::DemiBold);
        // Shrinks to fit the tile, down to half the size.
        const double width = QFontMetricsF(font).horizontalAdvance(text);
        if (width > size)
            font.setPixelSize(std::max(1, int(std::floor(0.42 * size * std::max(0.5, size / width)))));
        painter.setFont(font);
        painter.setPen(ink(color));
        painter.drawText(square, Qt::AlignCenter | Qt::TextSingleLine, text);
        break;
    }
    case SpaceIcon::Kind::mark:
        break;
    }
    painter.restore();
}

void SpaceIconView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QPointF((width() - m_size) / 2, (height() - m_size) / 2), m_size, m_icon, m_color, m_name);
}

} // namespace kestro
