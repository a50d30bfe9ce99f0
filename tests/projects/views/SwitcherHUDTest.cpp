/*
 * Tests the switcher's row of tiles: a SwitcherModel is filled, a SwitcherHUD or SwitcherPanel is
 * put on it, and the tiles are asked for their rectangles or drawn into an image whose pixels are
 * read back. The model is the shared state; items are set before the view is built, and later
 * changes must reach the tiles that already exist. An image shows the model as it was when
 * render() ran.
 */
#include "projects/views/SwitcherHUD.h"
#include "projects/views/SwitcherPanel.h"
#include "projects/views/SwitcherTile.h"

#include "kit/ClaudeMark.h"
#include "projects/SwitcherModel.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace kestro;

namespace {

// The id is the name under "/p/", so "None" becomes "/p/None", the key that applyClaudes() is
// given later. The theme is derived from the id, so the id has to be set first.
SwitcherItem item(const QString& name, qint64 claudes = 0, bool waiting = false) {
    SwitcherItem i;
    i.id = QStringLiteral("/p/") + name;
    i.name = name;
    i.space = SpaceTheme::automatic(i.id);
    i.claudes = claudes;
    i.waiting = waiting;
    return i;
}

// Renders the HUD at its panel size over a light desktop, as a person
// would see it through the glass, and keeps the picture when
// KESTRO_SHOTS names a folder.
QImage render(SwitcherHUD& hud, const char* name) {
    hud.resize(hud.sizeHint());
    QImage image(hud.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(236, 236, 236));
    // DrawChildren alone leaves out the window background, so the grey fill stays visible wherever
    // the HUD is translucent.
    hud.render(&image, {}, {}, QWidget::DrawChildren);
    const QString folder = qEnvironmentVariable("KESTRO_SHOTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        image.save(folder + u'/' + QLatin1String(name) + QStringLiteral(".png"));
    }
    return image;
}

// Relative luminance as in WCAG: each sRGB channel is made linear, then weighted. Black gives 0
// and white 1, so the contrast (a + 0.05) / (b + 0.05) can reach 21.
double luminance(QRgb rgb) {
    const auto channel = [](int c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

// Pixels in `area` brighter than the plate by far: text.
int brightPixels(const QImage& image, const QRect& area) {
    int n = 0;
    // bottom() and right() are the last pixels inside, hence <=. The area must lie on the plate,
    // because the bare desktop's grey of 236 is above 200 and would count as text.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += qGray(image.pixel(x, y)) > 200;
    return n;
}

// The strip under the tile's cell, in image coordinates. With the default padding of 20 it starts
// 0.8 * 20 = 16 right of the tile's left edge and 112 below its top. It reads default metrics, so
// it doesn't fit a model that was given others.
QRect nameArea(const SwitcherTile* tile) {
    const SwitcherMetrics m = SwitcherMetrics();
    return QRect(tile->pos() + QPoint(int(0.8 * m.padding), int(m.cell)), QSize(int(m.cell), int(m.nameHeight)));
}

TEST(SwitcherHUD, OnlyTheSelectedTileIsHighlightedAndNamed) {
    SwitcherModel model;
    model.setItems({item("Alder"), item("Birch"), item("Cedar")});
    model.setSelected(1);
    SwitcherHUD hud(model);
    // Two paddings, three cells and two gaps make 388 wide; the name area of 30, the cell, and 16
    // above and below make 174 high.
    EXPECT_EQ(hud.sizeHint(), QSize(2 * 20 + 3 * 112 + 2 * 6, 30 + 112 + 32));
    const QImage image = render(hud, "switcher-three");
    ASSERT_EQ(hud.tiles().size(), 3);
    EXPECT_EQ(hud.tiles()[0]->pos().x() + int(0.8 * 20), 20);
    EXPECT_EQ(brightPixels(image, nameArea(hud.tiles()[0])), 0);
    EXPECT_GT(brightPixels(image, nameArea(hud.tiles()[1])), 20);
    EXPECT_EQ(brightPixels(image, nameArea(hud.tiles()[2])), 0);
    // The highlight lightens the selected icon area only (above the ring).
    const auto corner = [&](int i) { return qGray(image.pixel(hud.tiles()[i]->pos() + QPoint(16 + 56, 3))); };
    EXPECT_GT(corner(1), corner(0) + 10);
    EXPECT_EQ(corner(0), corner(2));

    // The name's white stands out from the plate at 4.5:1, over a white
    // desktop too.
    QImage white(8, 8, QImage::Format_ARGB32_Premultiplied);
    // White is the brightest ground the fills can lie on, which makes it the hardest case for
    // white text.
    white.fill(Qt::white);
    QPainter p(&white);
    for (const QColor& fill : SwitcherHUD::plateFills())
        p.fillRect(white.rect(), fill);
    p.end();
    const double plate = luminance(white.pixel(4, 4));
    QColor text(Qt::white);
    // Ink at 0.92 opacity takes on some of the plate, so contrast is measured on the blended pixel
    // and not on pure white.
    text.setAlphaF(0.92f);
    QImage ink = white.copy();
    QPainter q(&ink);
    q.fillRect(ink.rect(), text);
    q.end();
    EXPECT_GE((luminance(ink.pixel(4, 4)) + 0.05) / (plate + 0.05), 4.5);

    // An index outside the items highlights nothing.
    model.setSelected(7);
    for (const SwitcherTile* tile : hud.tiles())
        EXPECT_FALSE(tile->isSelected());
}

TEST(SwitcherHUD, BadgeAndWaitingDotShowWhatTheItemSays) {
    SwitcherModel model;
    model.setItems({item("None"), item("One", 1), item("Three", 3, true), SwitcherItem::home()});
    model.setSelected(3);
    SwitcherHUD hud(model);
    const QImage image = render(hud, "switcher-badges");
    const QList<SwitcherTile*>& tiles = hud.tiles();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&hud)->role(), QAccessible::List);
    // Tile rectangles are local to the tile, so its position is added to reach the image. Each
    // channel may be off by up to 11, which leaves room for blending.
    const auto isClay = [&](const SwitcherTile* tile, QPointF at) {
        const QColor c = image.pixelColor((tile->pos() + at).toPoint());
        const QColor clay = ClaudeMark::clay();
        return std::abs(c.red() - clay.red()) < 12 && std::abs(c.green() - clay.green()) < 12
            && std::abs(c.blue() - clay.blue()) < 12;
    };
    EXPECT_TRUE(tiles[0]->badgeRect().isNull());
    EXPECT_TRUE(tiles[0]->dotRect().isNull());
    EXPECT_EQ(SwitcherTile::badgeLabel(0), "");
    EXPECT_EQ(SwitcherTile::badgeLabel(1), "1 Claude");
    EXPECT_EQ(SwitcherTile::badgeLabel(3), "3 Claudes");
    const QRectF one = tiles[1]->badgeRect();
    const QRectF three = tiles[2]->badgeRect();
    EXPECT_GT(three.width(), one.width() + 4) << "one Claude shows the mark alone, more add the count";
    EXPECT_TRUE(isClay(tiles[1], one.topLeft() + QPointF(3, one.height() / 2)));
    EXPECT_TRUE(isClay(tiles[2], tiles[2]->dotRect().center()));
    EXPECT_TRUE(tiles[1]->dotRect().isNull());
    // The badge sits on the icon's lower right corner, moved out 6 and 4.
    EXPECT_EQ(one.bottomRight(), tiles[1]->iconRect().bottomRight() + QPointF(6, 4));
    EXPECT_TRUE(tiles[3]->badgeRect().isNull()) << "the home item has no badge";

    struct Case {
        int tile;
        QString name;
    };
    const Case cases[] = {{0, "None"}, {1, "One, 1 Claude"}, {2, "Three, 3 Claudes, Claude is waiting"}, {3, "Kestro"}};
    for (const Case& c : cases) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(tiles[c.tile]);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->text(QAccessible::Name), c.name);
        EXPECT_EQ(a->role(), QAccessible::ListItem);
        EXPECT_EQ(bool(a->state().selected), c.tile == 3);
    }

    // Late counts arrive in place.
    model.applyClaudes({{"/p/None", 2}});
    EXPECT_FALSE(tiles[0]->badgeRect().isNull());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(tiles[0])->text(QAccessible::Name), "None, 2 Claudes");
    EXPECT_EQ(hud.tiles(), tiles) << "the tiles stay with their items";
}

TEST(SwitcherHUD, HalfMetricsHalveEveryLengthButTheName) {
    SwitcherModel model;
    model.setItems({item("Alder", 3, true), item("A name far too long to fit under one tile of the row")});
    model.setSelected(1);
    // After the first value come cell, gap, padding and name height, as the size hint below adds
    // them up: 20 + 112 + 3 = 135 wide and 30 + 56 + 16 = 102 high.
    const SwitcherMetrics half{44, 56, 3, 10, 30};
    SwitcherHUD full(model);
    const SwitcherTile* big = full.tiles()[0];
    // Copied as values before setMetrics(), since the full-size HUD stays on the same model.
    const QRectF bigBadge = big->badgeRect();
    const QRectF bigDot = big->dotRect();
    const QRectF bigIcon = big->iconRect();
    render(full, "switcher-full");

    model.setMetrics(half);
    SwitcherHUD hud(model);
    render(hud, "switcher-half");
    const SwitcherTile* small = hud.tiles()[0];
    EXPECT_EQ(hud.sizeHint(), QSize(2 * 10 + 2 * 56 + 3, 30 + 56 + 16));
    EXPECT_EQ(small->iconRect().size(), bigIcon.size() / 2);
    EXPECT_EQ(small->dotRect().size(), bigDot.size() / 2);
    EXPECT_NEAR(small->badgeRect().height(), bigBadge.height() / 2, 1.5);
    EXPECT_EQ(small->height(), 56 + 30) << "the name area stays 30 high";

    SwitcherTile* named = hud.tiles()[1];
    EXPECT_TRUE(named->shownName().endsWith(QChar(0x2026))) << named->shownName().toStdString();
    EXPECT_LT(named->shownName().size(), named->item().name.size());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(named)->text(QAccessible::Name), named->item().name)
        << "screen readers hear the whole name";
}

TEST(SwitcherPanel, ShowsWithoutTakingFocus) {
    SwitcherModel model;
    model.setItems({item("Alder"), item("Birch")});
    SwitcherPanel panel(model);
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    // The given rectangle is kept as it is: two tiles alone would ask for 40 + 224 + 6 = 270 wide,
    // not 274.
    panel.showAt(QRect(100, 80, 274, 174));
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.geometry(), QRect(100, 80, 274, 174));
    EXPECT_EQ(panel.hud()->tiles().size(), 2);
    QPointF pressed;
    panel.setPressHandler([&](const QPointF& at) { pressed = at; });
    // The click is at (30, 40) inside a panel at (100, 80), which makes (130, 120) on the desktop.
    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(30, 40));
    EXPECT_EQ(pressed, QPointF(130, 120)) << "told where on the desktop";
    panel.hide();
    EXPECT_FALSE(panel.isVisible());
}

} // namespace
