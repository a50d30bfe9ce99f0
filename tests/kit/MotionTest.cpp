/*
 * Tests the holding back of resizes during motions, and the pulse and scale effects. Motion keeps
 * one state for the whole process: begin gives a token, end takes it back, and until the last
 * motion ends, resizes in a shown window are held and settled work waits. The Motion tests start
 * with a MotionFixture, which allows motion and checks that none is left open. Probe counts
 * resizes held and let through, the pulse tests watch an opacity rise and fall, and the
 * ScaleEffect test counts paints to tell a kept picture from a new one.
 */
#include "kit/ClaudeMark.h"
#include "kit/Motion.h"
#include "kit/Pulse.h"
#include "kit/PulseClock.h"
#include "kit/ResizeHold.h"
#include "kit/ScaleEffect.h"

#include "platform/Appearance.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QResizeEvent>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// A widget that records which of its resizes were held.
class Probe : public QWidget {
public:
    int own = 0;
    int held = 0;

protected:
    void resizeEvent(QResizeEvent* e) override {
        // A held widget gets one more resize event when the last motion ends. It is not held then,
        // so it counts as own.
        if (Motion::holdsResize(this, e->oldSize(), e->size()))
            ++held;
        else
            ++own;
    }
};

struct MotionFixture {
    // True as the second value allows motion; false, set within some tests, is Reduce Motion.
    MotionFixture() { Appearance::shared().setPortalValues(std::nullopt, true); }
    ~MotionFixture() {
        // The fixture is the first local of its test and so is destroyed last, after any
        // ResizeHold or widget. A motion still open here would hold resizes in later tests.
        EXPECT_FALSE(Motion::isInFlight());
        Appearance::shared().setPortalValues(std::nullopt, std::nullopt);
    }
};

} // namespace

TEST(Motion, HeldViewsResizeOnceWhenTheLastMotionEnds) {
    MotionFixture f;
    QWidget window;
    auto* probe = new Probe;
    probe->setParent(&window);
    probe->resize(100, 100);
    window.resize(300, 300);
    window.show();
    // Qt delivers the resizes of a hidden widget when it is shown, so counting starts only after
    // that.
    probe->own = probe->held = 0;

    const int a = Motion::begin(QStringLiteral("first"));
    const int b = Motion::begin();
    probe->resize(120, 100);
    probe->resize(140, 110);
    EXPECT_EQ(probe->held, 2);
    EXPECT_EQ(probe->own, 0);
    // A resize to the current size is never held.
    QResizeEvent same(probe->size(), probe->size());
    QCoreApplication::sendEvent(probe, &same);
    EXPECT_EQ(probe->own, 1);

    Motion::end(a);
    Motion::end(a); // twice: nothing
    // Motion b is still open. If the second end of a had counted for b, the held resize would have
    // come through and own would be 2.
    EXPECT_EQ(probe->own, 1);
    Motion::end(b);
    // Two resizes were held but one arrives, with the last size: 1 from the event sent by hand,
    // plus 1.
    EXPECT_EQ(probe->own, 2);
    EXPECT_EQ(probe->size(), QSize(140, 110));
}

TEST(Motion, ViewsOutsideAWindowOrWithoutASizeAreNotHeld) {
    MotionFixture f;
    Probe hidden;
    hidden.resize(50, 50);
    const int t = Motion::begin();
    EXPECT_FALSE(Motion::holdsResize(&hidden, QSize(50, 50), QSize(60, 60)));
    QWidget window;
    window.resize(200, 200);
    window.show();
    auto* fresh = new Probe;
    // A child added to a shown window stays hidden until shown itself. It is held below all the
    // same, once its old size is a real one.
    fresh->setParent(&window);
    // An empty or invalid old size means the widget has had no layout yet, so there is nothing to
    // keep showing.
    EXPECT_FALSE(Motion::holdsResize(fresh, QSize(0, 0), QSize(60, 60)));
    EXPECT_FALSE(Motion::holdsResize(fresh, QSize(-1, -1), QSize(60, 60)));
    EXPECT_TRUE(Motion::holdsResize(fresh, QSize(10, 10), QSize(60, 60)));
    // A held view closed before the end is skipped.
    delete fresh;
    Motion::end(t);
}

TEST(Motion, SettledWorkWaitsForTheLastMotion) {
    MotionFixture f;
    QStringList ran;
    // The long limit leaves it to end(t) to close this motion.
    const int t = Motion::begin(QString(), 30.0);
    Motion::whenSettled([&] { ran << "one"; });
    Motion::whenSettled([&] { ran << "two"; });
    EXPECT_TRUE(ran.isEmpty());
    Motion::end(t);
    // The work runs inside end, in the order it was handed in.
    EXPECT_EQ(ran, (QStringList{"one", "two"}));

    // Idle: shortly after.
    Motion::whenSettled([&] { ran << "later"; });
    // Even with no motion open the work does not run inside the call; it needs the event loop,
    // which waitFor turns.
    EXPECT_EQ(ran.size(), 2);
    EXPECT_TRUE(test::waitFor([&] { return ran.size() == 3; }));

    // Idle under Reduce Motion: at once.
    Appearance::shared().setPortalValues(std::nullopt, false);
    Motion::whenSettled([&] { ran << "now"; });
    EXPECT_EQ(ran.size(), 4);
}

TEST(Motion, ATimedMotionEndsByItself) {
    MotionFixture f;
    // The token is dropped, so only the limit can end this motion.
    Motion::begin(QString(), 0.05);
    EXPECT_TRUE(Motion::isInFlight());
    EXPECT_TRUE(test::waitFor([] { return !Motion::isInFlight(); }));
}

TEST(Motion, AHoldEndsByItselfAndNeverOpensUnderReducedMotion) {
    MotionFixture f;
    Motion::holdFor(50);
    EXPECT_TRUE(Motion::isInFlight());
    EXPECT_TRUE(test::waitFor([] { return !Motion::isInFlight(); }));

    Appearance::shared().setPortalValues(std::nullopt, false);
    Motion::holdFor(50);
    EXPECT_FALSE(Motion::isInFlight());
}

TEST(Motion, ResizeHoldKeepsOneTokenForADrag) {
    MotionFixture f;
    ResizeHold hold;
    hold.end(); // without a begin: nothing
    hold.begin(QStringLiteral("drag pane"));
    const auto token = hold.token();
    hold.begin(QStringLiteral("drag pane"));
    EXPECT_EQ(hold.token(), token);
    EXPECT_TRUE(Motion::isInFlight());
    // One end is enough after two begins. Had the second begin taken another token, the first
    // would be lost and a motion would stay in flight.
    hold.end();
    EXPECT_FALSE(hold.token());
    EXPECT_FALSE(Motion::isInFlight());
}

TEST(Motion, ABurstOfWindowResizesIsOneLiveResize) {
    MotionFixture f;
    Motion::installLiveResizeTracking();
    QWidget window;
    auto* probe = new Probe;
    probe->setParent(&window);
    probe->resize(100, 100);
    window.resize(300, 300);
    window.show();
    // Lets the events from showing the window pass before the counts are cleared.
    QCoreApplication::processEvents();
    probe->own = probe->held = 0;
    for (int i = 1; i <= 3; ++i) {
        // Nothing here calls begin: the window's own resize opens the motion, so it must come
        // before the probe's for that one to be held.
        window.resize(300 + i * 10, 300);
        probe->resize(100 + i * 10, 100);
    }
    EXPECT_TRUE(Motion::isInFlight());
    EXPECT_EQ(probe->held, 3);
    EXPECT_EQ(probe->own, 0);
    EXPECT_TRUE(test::waitFor([] { return !Motion::isInFlight(); }));
    EXPECT_EQ(probe->own, 1);
}

TEST(Pulse, TheValueEasesUpAndBackAcrossEachPeriod) {
    const QEasingCurve curve(QEasingCurve::InOutQuad);
    const struct {
        qint64 elapsed;
        double value;
    } cases[] = {{0, 0}, {450, 0.5}, {900, 1}, {1350, 0.5}, {1800, 0}, {2250, 0.5}, {2700, 1}, {90000, 0}};
    // 900 is the time of one way, so a full round takes 1800. At 1350 the value is halfway back,
    // 0.5; 90000 is 50 full rounds, so 0 again.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(PulseClock::valueAt(c.elapsed, 900, curve), c.value) << c.elapsed;
    // The curve gives 2 * (200/900)^2, about 0.10, where a straight line would give 0.22.
    EXPECT_LT(PulseClock::valueAt(200, 900, curve), 200.0 / 900); // eased: slow at the ends
}

TEST(Pulse, AShownMarkFadesToFortyPercentAndBack) {
    QWidget mark;
    mark.resize(16, 16);
    mark.show();
    symbolPulse(&mark, true);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(mark.graphicsEffect());
    ASSERT_TRUE(effect);
    EXPECT_TRUE(test::waitFor([&] { return effect->opacity() < 0.5; }, 20000));
    // 0.4 is the floor of the fade, so this holds at whatever step the wait stopped.
    EXPECT_GE(effect->opacity(), 0.4);
    EXPECT_TRUE(test::waitFor([&] { return effect->opacity() > 0.9; }, 20000));
    // Qt deletes an effect taken off its widget, so the pointer above must not be used after this.
    symbolPulse(&mark, false);
    EXPECT_FALSE(mark.graphicsEffect());
    EXPECT_FALSE(isPulsing(&mark));
}

TEST(Pulse, TheClaudeMarkFadesItselfWithoutAnEffect) {
    ClaudeMark mark;
    mark.resize(16, 16);
    mark.show();
    symbolPulse(&mark, true);
    // An opacity effect would take the mark's picture through the whole
    // window at every step.
    EXPECT_FALSE(mark.graphicsEffect());
    EXPECT_TRUE(test::waitFor([&] { return mark.opacity() < 0.5; }, 20000));
    EXPECT_GE(mark.opacity(), 0.4);
    EXPECT_TRUE(test::waitFor([&] { return mark.opacity() > 0.9; }, 20000));
    // Starts are not counted: one stop ends the pulse after two of them, and the opacity goes back
    // to full from wherever the fade was.
    symbolPulse(&mark, true);
    symbolPulse(&mark, false);
    EXPECT_FALSE(isPulsing(&mark));
    EXPECT_EQ(mark.opacity(), 1.0);
}

namespace {

// Counts its own paints, and paints a child that counts its own.
class PaintProbe : public QWidget {
public:
    explicit PaintProbe(QWidget* parent = nullptr) : QWidget(parent) {}
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::red);
    }
};

} // namespace

// A view in motion that keeps its picture is drawn from the picture it
// had, taken anew only when it or a widget inside it changes; at rest it
// draws itself.
TEST(ScaleEffect, AMovingViewKeepsItsPictureUntilItChanges) {
    QWidget window;
    window.resize(200, 200);
    auto* view = new PaintProbe(&window);
    view->setGeometry(50, 50, 60, 40);
    auto* inside = new PaintProbe(view);
    inside->setGeometry(10, 10, 20, 20);
    auto* effect = new ScaleEffect(QPointF(0.5, 0.5), view);
    effect->setKeepsPicture(true);
    view->setGraphicsEffect(effect);
    window.show();
    ASSERT_TRUE(test::waitFor([&] { return view->paints > 0; }, 20000));

    effect->setOpacity(0.5);
    window.repaint();
    // The baseline is read after the first frame in motion, which may have painted the view to
    // take the picture.
    const int taken = view->paints;
    const int insideTaken = inside->paints;
    for (int step = 1; step <= 10; ++step) {
        // The scale runs from 0.905 to 0.95 and never reaches 1, so the view stays in motion
        // throughout.
        effect->setScale(0.9 + step * 0.005);
        window.repaint();
    }
    EXPECT_EQ(view->paints, taken) << "each step took the picture again";

    // A change inside is drawn.
    ScaleEffect::refresh(inside);
    window.repaint();
    EXPECT_EQ(view->paints, taken + 1);
    EXPECT_EQ(inside->paints, insideTaken + 1);
    // So is a new size.
    view->resize(70, 40);
    window.repaint();
    EXPECT_EQ(view->paints, taken + 2);

    // At rest the view paints itself when it changes, as without the effect.
    effect->setScale(1);
    effect->setOpacity(1);
    window.repaint();
    for (int update = 1; update <= 2; ++update) {
        view->update();
        window.repaint();
    }
    // The 2 from before plus one for each update. Coming to rest must add no paint of its own.
    EXPECT_EQ(view->paints, taken + 4);
}
