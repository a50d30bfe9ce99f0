#pragma once

#include <QEasingCurve>
#include <QString>

#include <functional>
#include <optional>

class QSize;
class QWidget;

namespace kestro {

// How a layout change is animated.
struct MotionAnimation {
    int durationMs = 240;
    QEasingCurve easing = QEasingCurve::OutCubic;
};

// The register of layout motions in flight: animated toggles, drags of
// seams and panes, live window resizes. While any motion runs, terminal
// views let their frame follow but keep their grid; when the last one ends,
// each held view is resized once, at its final size, and work waiting for
// the layout to settle runs. Main thread only.
namespace Motion {

// The animation of showing and hiding a panel.
MotionAnimation toggle();

// Starts a motion and answers its token. A non-empty label starts a frame
// meter for it; a time-out ends the motion by itself.
int begin(const QString& label = {}, std::optional<double> timeoutSeconds = std::nullopt);
// Ends a motion; a token not in flight is ignored.
void end(int token);
bool isInFlight();

// Asked by a view at the top of its resize handling: true when the resize
// is held (a motion runs, the view is in a visible window, it had a size
// and it changes); the view then keeps its grid, and gets one more resize
// event at its final size when the last motion ends.
bool holdsResize(QWidget* view, const QSize& oldSize, const QSize& newSize);

// Runs work once the layout has settled: after the last motion ends, at
// once under Reduce Motion, else 0.34 s from now.
void whenSettled(std::function<void()> work);

// The animation to use while the change of withToggleMotion or
// withHeldMotion runs; none outside one, and under Reduce Motion.
std::optional<MotionAnimation> currentAnimation();

// Treats a burst of resize events of a window as one live-resize motion
// that ends after 150 ms of quiet. Installed once; terminal views call it.
void installLiveResizeTracking();

} // namespace Motion

// Runs a show or hide change animated with Motion::toggle() under a
// labelled motion that ends when the animation does (1 s at the latest);
// under Reduce Motion, at once and without a motion.
void withToggleMotion(const QString& label, const std::function<void()>& change);
// The same with the caller's animation and no label.
void withHeldMotion(const MotionAnimation& animation, const std::function<void()>& change);

} // namespace kestro
