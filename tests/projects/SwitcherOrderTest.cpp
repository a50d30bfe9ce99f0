/*
 * Checks the project switcher's logic without opening a window: the order of projects, the sizes
 * of the panel, the built-in home item and the signals of the model. The order and metrics tests
 * run tables of inputs against expected results. The model test instead drives one object through
 * a run of setters, so its signal counts add up over the whole test and depend on the order of the
 * calls.
 */
#include "projects/SwitcherItem.h"
#include "projects/SwitcherMetrics.h"
#include "projects/SwitcherModel.h"
#include "projects/SwitcherOrder.h"

#include "shared/KestroGlyph.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

using namespace kestro;

namespace {

// Counts from zero, so numbered(64) ends with "/p/63"; the last entries expected below rest on
// that.
QStringList numbered(int count) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("/p/%1").arg(i));
    return list;
}

TEST(SwitcherOrder, NotingPutsThePathFirstOnceAndKeepsSixtyFour) {
    EXPECT_EQ(SwitcherOrder::noting("/a", {}), QStringList{"/a"});
    const QStringList full = numbered(64);
    // 64 entries and a new one make 65, so "/p/63" is cut and "/p/62" becomes the last.
    const QStringList added = SwitcherOrder::noting("/new", full);
    ASSERT_EQ(added.size(), 64);
    EXPECT_EQ(added.first(), "/new");
    EXPECT_EQ(added.last(), "/p/62") << "the oldest entry falls off";
    EXPECT_EQ(SwitcherOrder::noting("/p/0", full), full) << "the first entry again changes nothing";
    // A path already in the list moves and adds nothing, so no entry is cut and "/p/63" stays
    // last.
    const QStringList moved = SwitcherOrder::noting("/p/40", full);
    EXPECT_EQ(moved.size(), 64);
    EXPECT_EQ(moved.first(), "/p/40");
    EXPECT_EQ(moved.count("/p/40"), 1);
    EXPECT_EQ(moved.last(), "/p/63");
}

TEST(SwitcherOrder, OrderedPutsTheRecentFirstThenTheNeverUsed) {
    struct Case {
        QStringList running;
        QStringList recents;
        std::optional<QString> frontmost;
        QStringList expected;
    };
    // In the second row "b" leads as the frontmost, "c" and "a" follow by recent use, and "x" is
    // left out because it is not running.
    const Case cases[] = {
        {{"a", "b", "c"}, {"c", "x", "a"}, std::nullopt, {"c", "a", "b"}},
        {{"a", "b", "c"}, {"c", "x", "a"}, QString("b"), {"b", "c", "a"}},
        // A frontmost project never recorded still comes first.
        {{"a", "b", "c"}, {}, QString("c"), {"c", "a", "b"}},
        // Never used: in the order the system lists them; repeats count once.
        {{"d", "b", "d", "a"}, {"a"}, std::nullopt, {"a", "d", "b"}},
        {{}, {"a", "b"}, QString("a"), {}},
        // A path recorded twice ranks by its first place.
        {{"a", "b"}, {"b", "a", "b"}, std::nullopt, {"b", "a"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SwitcherOrder::ordered(c.running, c.recents, c.frontmost), c.expected)
            << c.running.join(',').toStdString() << " / " << c.recents.join(',').toStdString();
}

TEST(SwitcherMetrics, ScaleToTheScreenDownToFortyPercent) {
    struct Case {
        double width;
        int count;
        double scale;
        QSizeF panel;
    };
    // Full width is 2 * 20 of padding, 112 a cell and 6 a gap: 20 items need 40 + 2240 + 114 =
    // 2394, and a 1440 screen offers 1360, 80 less than its width. For 40 items 1360 / 4754 would
    // be about 0.29, so the scale stops at 0.4 and the panel comes out wider than the screen. The
    // heights are 30 + 144 * scale.
    const Case cases[] = {
        {1440, 10, 1, {1214, 174}},
        {1440, 20, 1360.0 / 2394, {1360, 111.80}},
        {1440, 40, 0.4, {1901.6, 87.6}},
        {1280, 12, 1200.0 / 1450, {1200, 149.17}},
        {1440, 0, 1, {152, 174}}, // no items lay out as one
    };
    for (const Case& c : cases) {
        const SwitcherMetrics m = SwitcherMetrics::scaled(c.width, c.count);
        EXPECT_NEAR(m.icon, 88 * c.scale, 1e-9) << c.width << " " << c.count;
        EXPECT_NEAR(m.cell, 112 * c.scale, 1e-9);
        EXPECT_NEAR(m.spacing, 6 * c.scale, 1e-9);
        EXPECT_NEAR(m.padding, 20 * c.scale, 1e-9);
        // The name line does not shrink with the rest.
        EXPECT_EQ(m.nameHeight, 30);
        EXPECT_NEAR(m.panelSize(c.count).width(), c.panel.width(), 0.01);
        EXPECT_NEAR(m.panelSize(c.count).height(), c.panel.height(), 0.01);
    }
}

TEST(SwitcherMetrics, EachTileOwnsItsCellAndHalfTheGaps) {
    const SwitcherMetrics m; // padding 20, cell 112, spacing 6
    struct Case {
        double x;
        std::optional<int> tile;
    };
    // A tile reaches half a gap, 3, past its cell on both sides: the first runs from 20 - 3 = 17
    // to 20 + 112 + 3 = 135. The end is exclusive, so 135 is already tile 1, and 371, where the
    // third ends, is no tile.
    const Case cases[] = {
        {16.9, std::nullopt}, {17, 0}, {20, 0}, {134.9, 0}, {135, 1}, {252.9, 1}, {253, 2},
        {370.9, 2}, {371, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m.tileAt(c.x, 3), c.tile) << c.x;
    EXPECT_EQ(m.tileAt(100, 0), std::nullopt);
}

TEST(SwitcherItem, HomeIsTheHostInItsMarkColour) {
    const SwitcherItem& home = SwitcherItem::home();
    EXPECT_EQ(home.id, "kestro.home");
    EXPECT_EQ(home.name, "Kestro");
    EXPECT_EQ(home.space.name, QString("Kestro"));
    EXPECT_EQ(home.space.icon, SpaceIcon::mark());
    EXPECT_EQ(home.space.color, SpaceColor::harbour);
    EXPECT_EQ(home.space.appearance, SpaceAppearance::dark);
    EXPECT_EQ(home.space.accent().rgb(), KestroGlyph::color().rgb());
    EXPECT_EQ(home.claudes, 0);
    EXPECT_FALSE(home.waiting);
}

TEST(SwitcherModel, TellsOnlyRealChangesAndMatchesCountsById) {
    SwitcherModel model;
    QSignalSpy items(&model, &SwitcherModel::itemsChanged);
    QSignalSpy selected(&model, &SwitcherModel::selectedChanged);
    QSignalSpy metrics(&model, &SwitcherModel::metricsChanged);
    SwitcherItem a{"/a", "a", {}, 0, false};
    // Starts at 5 so that the drop to 0 after the scan can be seen.
    SwitcherItem b{"/b", "b", {}, 5, false};
    model.setItems({a, b, SwitcherItem::home()});
    model.setItems({a, b, SwitcherItem::home()});
    // A new model already has 0 selected, so of these two calls only the second signals;
    // setMetrics({}) is silent for the same reason.
    model.setSelected(0);
    model.setSelected(2);
    model.setMetrics({});
    model.setMetrics(SwitcherMetrics::scaled(1000, 12));
    EXPECT_EQ(items.size(), 1);
    EXPECT_EQ(selected.size(), 1);
    EXPECT_EQ(metrics.size(), 1);

    // A late scan: counts by id; a project it did not list drops to 0, and
    // the home item stays at 0.
    model.applyClaudes({{"/a", 2}, {"kestro.home", 4}, {"/gone", 1}});
    ASSERT_EQ(model.items().size(), 3);
    EXPECT_EQ(model.items()[0].claudes, 2);
    EXPECT_EQ(model.items()[1].claudes, 0);
    EXPECT_EQ(model.items()[2].claudes, 0);
    // The scan adds one signal in all, and "/gone" adds no item.
    EXPECT_EQ(items.size(), 2);
}

} // namespace
