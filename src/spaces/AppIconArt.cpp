#include "spaces/AppIconArt.h"

#include "platform/ColorMath.h"
#include "platform/Symbols.h"
#include "shared/KestroGlyph.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstring>
#include <vector>

namespace kestro {

namespace {

constexpr double kPlate = 824;
constexpr double kCorner = 185;
constexpr double kBorder = 6;
constexpr double kShadowBlur = 18;
constexpr double kShadowOffset = 10;
constexpr double kShadowOpacity = 0.28;

QRectF plateRect() {
    const double inset = (AppIconArt::kSize - kPlate) / 2;
    return QRectF(inset, inset, kPlate, kPlate);
}

QPainterPath plate(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// One pass of a box blur over an 8-bit alpha buffer, along rows or columns.
void boxBlur(std::vector<uint8_t>& a, int width, int height, int radius, bool rows) {
    if (radius < 1)
        return;
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    const int stride = rows ? 1 : width;
    std::vector<uint8_t> line(size_t(length), 0);
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        uint8_t* base = a.data() + (rows ? size_t(l) * size_t(width) : size_t(l));
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = base[size_t(i) * size_t(stride)];
        int sum = 0;
        for (int i = 0; i <= radius && i < length; ++i)
            sum += line[size_t(i)];
        for (int i = 0; i < length; ++i) {
            base[size_t(i) * size_t(stride)] = uint8_t(sum / window);
            const int add = i + radius + 1;
            const int drop = i - radius;
            if (add < length)
                sum += line[size_t(add)];
            if (drop >= 0)
                sum -= line[size_t(drop)];
        }
    }
}

} // namespace

AppIconArt::AppIconArt(QColor accent, Glyph glyph) : m_accent(std::move(accent)), m_glyph(std::move(glyph)) {}

QColor AppIconArt::ink(const QColor& accent) { return ColorMath::inkOn(accent); }

QImage AppIconArt::render(int pixels) const {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    p.scale(double(pixels) / kSize, double(pixels) / kSize);
    paint(p);
    return image;
}

void AppIconArt::paint(QPainter& painter) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintShadow(painter);

    const QRectF rect = plateRect();
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, ColorMath::lighter(m_accent, 0.12));
    gradient.setColorAt(0.5, m_accent);
    gradient.setColorAt(1, ColorMath::lighter(m_accent, -0.12));
    painter.fillPath(plate(rect, kCorner), gradient);

    // The border lies inside the plate's edge.
    QColor border(Qt::white);
    border.setAlphaF(0.18f);
    painter.setPen(QPen(border, kBorder));
    painter.setBrush(Qt::NoBrush);
    const double half = kBorder / 2;
    painter.drawPath(plate(rect.adjusted(half, half, -half, -half), kCorner - half));

    paintGlyph(painter);
    painter.restore();
}

void AppIconArt::paintShadow(QPainter& painter) const {
    // Blurred at the device's resolution, so small renderings stay cheap.
    const QTransform device = painter.deviceTransform();
    const double scale = std::hypot(device.m11(), device.m12());
    if (scale <= 0)
        return;
    const int side = std::max(1, int(std::ceil(kSize * scale)));
    QImage mask(side, side, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter m(&mask);
        m.setRenderHint(QPainter::Antialiasing);
        m.scale(scale, scale);
        m.translate(0, kShadowOffset);
        m.fillPath(plate(plateRect(), kCorner), QColor(0, 0, 0, 255));
    }
    std::vector<uint8_t> alpha(size_t(side) * size_t(side));
    for (int y = 0; y < side; ++y)
        std::memcpy(alpha.data() + size_t(y) * size_t(side), mask.constScanLine(y), size_t(side));
    // Three box passes each way approximate a Gaussian of sigma blur / 2.
    const double sigma = kShadowBlur * scale / 2;
    const int radius = int(std::lround((std::sqrt(12 * sigma * sigma / 3 + 1) - 1) / 2));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, side, side, radius, true);
        boxBlur(alpha, side, side, radius, false);
    }
    for (int y = 0; y < side; ++y)
        std::memcpy(mask.scanLine(y), alpha.data() + size_t(y) * size_t(side), size_t(side));
    painter.save();
    painter.setOpacity(painter.opacity() * kShadowOpacity);
    painter.drawImage(QRectF(0, 0, kSize, kSize), mask);
    painter.restore();
}

void AppIconArt::paintGlyph(QPainter& painter) const {
    const QPointF centre(kSize / 2.0, kSize / 2.0);
    switch (m_glyph.kind) {
    case GlyphKind::Mark: {
        const double width = 544;
        const double height = 544.0 * 46 / 66;
        const QRectF frame(centre.x() - width / 2, centre.y() - height / 2, width, height);
        painter.fillPath(KestroGlyph().path(frame), KestroGlyph::ink(m_accent));
        break;
    }
    case GlyphKind::Symbol: {
        // A symbol at 400 points stands about three quarters of that tall.
        const double box = 400 * 0.78;
        Symbols::paint(painter, QRectF(centre.x() - box / 2, centre.y() - box / 2, box, box), m_glyph.text,
                       ink(m_accent));
        break;
    }
    case GlyphKind::Monogram: {
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPixelSize(400);
        font.setWeight(QFont::DemiBold);
        const double width = QFontMetricsF(font).horizontalAdvance(m_glyph.text);
        if (width > 700)
            font.setPixelSize(std::max(1, int(400 * std::max(0.4, 700 / width))));
        const QFontMetricsF metrics(font);
        QPainterPath text;
        const double advance = metrics.horizontalAdvance(m_glyph.text);
        text.addText(centre.x() - advance / 2, centre.y() + (metrics.ascent() - metrics.descent()) / 2, font,
                     m_glyph.text);
        painter.fillPath(text, ink(m_accent));
        break;
    }
    case GlyphKind::Emoji: {
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPixelSize(480);
        painter.setFont(font);
        painter.setPen(QPen());
        painter.drawText(QRectF(0, 0, kSize, kSize), Qt::AlignCenter, m_glyph.text);
        break;
    }
    }
}

} // namespace kestro
