#include "kit/Zoom.h"

#include "platform/Defaults.h"
#include "support/TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

struct ZoomFixture {
    test::TempHome home;
    Defaults& store = Defaults::domain(QStringLiteral("zoom.test"));
};

} // namespace

TEST(Zoom, ClimbsAndDescendsTheLadderAndBeepsAtTheEnds) {
    ZoomFixture f;
    Zoom zoom(f.store);
    int beeps = 0;
    zoom.beep = [&] { ++beeps; };
    QSignalSpy changes(&zoom, &Zoom::didChange);
    for (auto a : Zoom::kAreas)
        EXPECT_EQ(zoom.level(a), 1.0);

    std::vector<double> seen;
    for (int i = 0; i < 8; ++i) {
        zoom.zoomIn(Zoom::Area::editor);
        seen.push_back(zoom.level(Zoom::Area::editor));
    }
    EXPECT_EQ(seen, (std::vector<double>{1.1, 1.2, 1.35, 1.5, 1.75, 2.0, 2.5, 2.5}));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(changes.count(), 7);
    EXPECT_EQ(changes.last().at(0).value<Zoom::Area>(), Zoom::Area::editor);
    EXPECT_EQ(f.store.value("zoom.editor").toDouble(), 2.5);

    seen.clear();
    for (int i = 0; i < 5; ++i) {
        zoom.zoomOut(Zoom::Area::files);
        seen.push_back(zoom.level(Zoom::Area::files));
    }
    EXPECT_EQ(seen, (std::vector<double>{0.9, 0.8, 0.7, 0.6, 0.6}));
    EXPECT_EQ(beeps, 2);

    changes.clear();
    zoom.reset(Zoom::Area::browser); // already 1.0
    EXPECT_EQ(beeps, 3);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(f.store.contains("zoom.browser"));
}

TEST(Zoom, StoredFactorsAreReadAtStart) {
    ZoomFixture f;
    EXPECT_TRUE(f.store.setValue("zoom.editor", 1.05).ok());
    EXPECT_TRUE(f.store.setValue("zoom.files", -1).ok());
    EXPECT_TRUE(f.store.setValue("zoom.browser", 0).ok());
    EXPECT_TRUE(f.store.setValue("zoom.terminal", 1.5).ok());
    Zoom zoom(f.store);
    EXPECT_EQ(zoom.level(Zoom::Area::editor), 1.05);
    EXPECT_EQ(zoom.level(Zoom::Area::files), 1.0);
    EXPECT_EQ(zoom.level(Zoom::Area::browser), 1.0);
    EXPECT_EQ(zoom.level(Zoom::Area::terminal), 1.5);
    zoom.zoomIn(Zoom::Area::editor);
    EXPECT_EQ(zoom.level(Zoom::Area::editor), 1.1);
    Zoom again(f.store);
    again.zoomOut(Zoom::Area::editor);
    EXPECT_EQ(again.level(Zoom::Area::editor), 1.0);
}

TEST(Zoom, AreasByName) {
    EXPECT_EQ(Zoom::area("terminal"), Zoom::Area::terminal);
    EXPECT_EQ(Zoom::area("Terminal"), std::nullopt);
    EXPECT_EQ(Zoom::area(""), std::nullopt);
    EXPECT_EQ(Zoom::rawValue(Zoom::Area::files), "files");
}
