// Draws the space look onto one sheet for a person to look at: the backdrop
// at colour strength 0, 0.5 and 1 with grain 0.4, dark and light, and the
// space icon in its four kinds at 22 and 44 pixels on a light and a dark
// ground. Usage: bench_SpaceLookSheet OUT.png
#include "spaces/SpaceTheme.h"
#include "spaces/views/SpaceBackdrop.h"
#include "spaces/views/SpaceIconView.h"

#include <QApplication>
#include <QPainter>

using namespace kestro;

// Paints everything into one off-screen image without showing a window. The exit code is 0 once
// the sheet is saved, 1 when saving fails and 2 when no output path is given.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Checked after QApplication is made, because that takes its own options out of argc and argv:
    // with "-platform offscreen out.png", argv[1] is out.png by now.
    if (argc < 2)
        return 2;
    const int cellW = 300, cellH = 190;
    // 900 × 620 pixels: two rows of backdrops take the top 380, two icon bands of 120 the rest.
    QImage sheet(3 * cellW, 2 * cellH + 2 * 120, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::gray);
    QPainter p(&sheet);
    for (int row = 0; row < 2; ++row) {
        const bool dark = row == 0;
        for (int col = 0; col < 3; ++col) {
            SpaceTheme space;
            space.color = SpaceColor::coral;
            space.intensity = col * 0.5;
            space.grain = 0.4;
            SpaceBackdrop backdrop(space);
            backdrop.setDark(dark);
            // Four pixels short of the cell and drawn 2 in, so the grey fill shows as a gap
            // between neighbours.
            backdrop.resize(cellW - 4, cellH - 4);
            p.drawPixmap(col * cellW + 2, row * cellH + 2, backdrop.grab());
            p.setPen(dark ? Qt::white : Qt::black);
            p.drawText(col * cellW + 12, row * cellH + 22,
                       QStringLiteral("%1, strength %2").arg(dark ? "dark" : "light").arg(space.intensity));
        }
    }
    const QList<SpaceIcon> icons{SpaceIcon::mark(), SpaceIcon::monogram(), SpaceIcon::symbol("leaf.fill"),
                                 SpaceIcon::emoji(QStringLiteral("🚀"))};
    for (int row = 0; row < 2; ++row) {
        const QRect ground(0, 2 * cellH + row * 120, 3 * cellW, 120);
        p.fillRect(ground, row == 0 ? QColor(245, 245, 247) : QColor(30, 30, 32));
        int x = 20;
        for (const SpaceIcon& icon : icons) {
            for (const double size : {22.0, 44.0}) {
                // Centres both sizes on the band's middle line: 22 starts 49 below the band's top,
                // 44 starts 38 below.
                SpaceIconView::paint(p, QPointF(x, ground.top() + 60 - size / 2), size, icon,
                                     QColor::fromRgb(0x3F, 0xB0, 0x6A), QStringLiteral("web app"));
                x += int(size) + 16;
            }
            x += 30;
        }
        x += 10;
        // One more monogram, with another name and colour, from x = 542 after four icons of 128
        // each.
        for (const double size : {22.0, 44.0}) {
            SpaceIconView::paint(p, QPointF(x, ground.top() + 60 - size / 2), size, SpaceIcon::monogram(),
                                 QColor::fromRgb(0xD9, 0xB2, 0x32), QStringLiteral("lemon tree"));
            x += int(size) + 16;
        }
    }
    p.end();
    // The file name's suffix picks the image format, so an unknown one fails here too.
    return sheet.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
