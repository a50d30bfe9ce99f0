#include "kit/Follower.h"

#include "kit/Motion.h"
#include "platform/Appearance.h"
#include "support/TestSupport.h"

#include <QRect>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// A shown window whose layout value is a rectangle, with the values handed
// to the view in order.
struct FollowerFixture {
    QWidget window;
    QList<QRect> applied;
    Follower* follower;

    explicit FollowerFixture(bool shown = true) {
        Appearance::shared().setPortalValues(std::nullopt, true);
        follower = new Follower(&window, QRect(0, 300, 400, 300),
                                [this](const QVariant& value) { applied << value.toRect(); });
        window.resize(400, 300);
        if (shown) {
            window.show();
            EXPECT_TRUE(test::waitFor([&] { return window.isVisible(); }));
        }
        EXPECT_TRUE(test::waitFor([] { return !Motion::isInFlight(); }, 20000));
    }
    ~FollowerFixture() {
        EXPECT_FALSE(Motion::isInFlight());
        Appearance::shared().setPortalValues(std::nullopt, std::nullopt);
    }
    QRect value() const { return follower->value().toRect(); }
};

const QRect kUp(0, 0, 400, 300);
const MotionAnimation kSlide{200, QEasingCurve::OutCubic};

} // namespace

TEST(Follower, MovesAtOnceUnlessAShownViewAsksForMotion) {
    struct Case {
        const char* what;
        bool shown;
        bool animated;
        bool reduced;
    };
    for (const Case& c : {Case{"a hidden view", false, true, false}, Case{"no animation asked", true, false, false},
                          Case{"reduced motion", true, true, true}}) {
        SCOPED_TRACE(c.what);
        FollowerFixture f(c.shown);
        if (c.reduced)
            Appearance::shared().setPortalValues(std::nullopt, false);
        f.follower->moveTo(kUp, c.animated ? std::optional(kSlide) : std::nullopt);
        EXPECT_FALSE(f.follower->isMoving());
        EXPECT_FALSE(Motion::isInFlight());
        EXPECT_EQ(f.value(), kUp);
        EXPECT_EQ(f.applied, QList<QRect>{kUp});
        // The same value again hands nothing over.
        f.follower->moveTo(kUp);
        EXPECT_EQ(f.applied.size(), 1);
    }
}

TEST(Follower, AnAnimatedMoveHoldsAMotionUntilItArrives) {
    FollowerFixture f;
    f.follower->moveTo(kUp, kSlide, QStringLiteral("slide up"));
    EXPECT_TRUE(f.follower->isMoving());
    EXPECT_TRUE(Motion::isInFlight());
    EXPECT_EQ(f.follower->target().toRect(), kUp);
    // Asked again for where it is going, it goes on.
    f.follower->moveTo(kUp);
    EXPECT_TRUE(f.follower->isMoving());

    ASSERT_TRUE(test::waitFor([&] { return !f.follower->isMoving(); }, 20000));
    EXPECT_FALSE(Motion::isInFlight());
    EXPECT_EQ(f.value(), kUp);
    ASSERT_FALSE(f.applied.isEmpty());
    EXPECT_EQ(f.applied.last(), kUp);
    for (const QRect& step : f.applied)
        EXPECT_TRUE(step.y() >= 0 && step.y() <= 300) << step.y();
}

TEST(Follower, AnotherTargetStopsTheMoveAndItsMotion) {
    FollowerFixture f;
    f.follower->moveTo(kUp, kSlide);
    ASSERT_TRUE(Motion::isInFlight());
    const QRect elsewhere(0, 100, 400, 200);
    f.follower->moveTo(elsewhere);
    EXPECT_FALSE(f.follower->isMoving());
    EXPECT_FALSE(Motion::isInFlight());
    EXPECT_EQ(f.value(), elsewhere);
    EXPECT_EQ(f.applied.last(), elsewhere);

    // A view that goes mid-move takes its motion along.
    auto* view = new QWidget(&f.window);
    view->show();
    auto* inner = new Follower(view, 0.0, {});
    inner->moveTo(1.0, kSlide);
    ASSERT_TRUE(Motion::isInFlight());
    delete view;
    EXPECT_FALSE(Motion::isInFlight());
}
