#pragma once

#include <QEasingCurve>
#include <QString>

#include <functional>
#include <optional>

class QSize;
class QWidget;

namespace kestro {

// How a view animates a change of its layout.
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

// Opens a motion that ends by itself after `durationMs`, for a layout
// change a view makes without animating it: terminal views keep their grids
// until it has settled. None under Reduce Motion.
void holdFor(int durationMs);

// Treats a burst of resize events of a window as one live-resize motion
// that ends after 150 ms of quiet. Installed once; terminal views call it.
// It filters the whole application: a window's live resize reaches no
// widget inside it before the window's own resize event, and a terminal
// view may be moved into another window at any time.
void installLiveResizeTracking();

} // namespace Motion

} // namespace kestro
