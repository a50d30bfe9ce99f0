#pragma once

#include <functional>

class QWindow;

namespace kestro::FreshActivation {

// Activates `window` again for a request that reached this application from
// another program (a bus call, a second start, a link), once the first
// activation is asked for. On X11 the server and the window manager honour
// an activation only when its time is newer than the last change of the
// focus; the time the application holds is that of its last event, older
// than the moment the asking program took the focus. So this asks the server
// for its current time (an empty change of a property of `window`, whose
// note carries it) and then runs `activate`, which raises and activates the
// window with that time; not when the first activation took the focus or
// the note is late (the first activation stands then). Nothing where the application does not run on X11. Main
// thread only.
void activateAgain(QWindow* window, std::function<void()> activate);

} // namespace kestro::FreshActivation
