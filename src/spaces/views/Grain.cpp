#include "spaces/views/Grain.h"

#include <QHash>
#include <QList>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace kestro {

namespace Grain {

namespace {

// The tile with every speck's bytes scaled by level/255 (255: as made).
QImage makeTile(int s, int level = 255) {
    const int n = kTileSize * s;
    // Every pixel has four equal bytes, so the byte order is the screen's own
    // (nothing to convert when it becomes a pixmap).
    QImage image(n, n, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(0);
    // A 64-bit linear congruential generator (Knuth's MMIX constants) with
    // a fixed seed, so the pattern never changes.
    quint64 state = 684321;
    const auto draw = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return quint32(state >> 33);
    };
    for (int y = 0; y < n; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < n; ++x) {
            const quint32 r = draw() % 1000;
            if (r < 550)
                continue;
            const quint32 d = draw();
            const int full = int(r < 960 ? d % 30 + 10 : d % 90 + 60);
            const uchar v = uchar((full * level + 127) / 255);
            uchar* px = row + 4 * x;
            px[0] = px[1] = px[2] = px[3] = v;
        }
    }
    image.setDevicePixelRatio(s);
    return image;
}

QHash<int, QImage>& tiles() {
    static QHash<int, QImage> cache;
    return cache;
}

// The tile with the grain's opacity multiplied into every pixel, so it is
// drawn at full opacity: the painter's own opacity would blend each pixel
// of each repeat by it again. Opacity goes in 1/255 steps; the last few
// are kept (a dragged texture slider moves through many).
QPixmap tilePixmap(int s, double opacity) {
    const int level = std::clamp(int(std::lround(opacity * 255)), 0, 255);
    struct Entry {
        int scale;
        int level;
        QPixmap pixmap;
    };
    static QList<Entry> recent;
    for (qsizetype i = 0; i < recent.size(); ++i) {
        if (recent[i].scale == s && recent[i].level == level) {
            if (i > 0)
                recent.move(i, 0);
            return recent.first().pixmap;
        }
    }
    // A faded tile is made faded: the full one need not be made at all.
    QImage image = level < 255 ? makeTile(s, level) : tile(s);
    if (image.isNull())
        return {};
    recent.prepend({s, level, QPixmap::fromImage(std::move(image))});
    if (recent.size() > 4)
        recent.removeLast();
    return recent.first().pixmap;
}

} // namespace

int tileScale(double scale) { return std::max(1, int(std::round(scale))); }

QImage tile(double scale) {
    const int s = tileScale(scale);
    auto it = tiles().constFind(s);
    if (it == tiles().cend())
        it = tiles().insert(s, makeTile(s));
    return *it;
}

double strength(double amount, bool dark) { return dark ? amount * 0.9 : amount; }

void paint(QPainter& painter, const QRectF& rect, double amount, bool dark) {
    const double opacity = strength(amount, dark);
    if (!(opacity > 0))
        return;
    const double scale = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const QPixmap pixmap = tilePixmap(tileScale(scale), std::min(opacity, 1.0));
    if (pixmap.isNull())
        return; // no memory for the tile: the backdrop goes without grain
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawTiledPixmap(rect, pixmap, rect.topLeft());
    painter.restore();
}

} // namespace Grain

GrainView::GrainView(double amount, bool dark, QWidget* parent) : QWidget(parent), m_amount(amount), m_dark(dark) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GrainView::setAmount(double amount) {
    if (amount == m_amount)
        return;
    m_amount = amount;
    update();
}

void GrainView::setDark(bool dark) {
    if (dark == m_dark)
        return;
    m_dark = dark;
    update();
}

void GrainView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Grain::paint(p, rect(), m_amount, m_dark);
}

} // namespace kestro
