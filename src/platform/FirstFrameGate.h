#pragma once

#include <functional>

class QObject;

namespace kestro {

// Work that the app's first frame does not show, held until that frame is
// on screen, so that starting costs only what the window shows. Open unless
// a start holds it: a program or test that never holds it runs everything
// at once. Main thread only.
namespace FirstFrameGate {

// Held from the start of the app until open() is called.
void hold();
// Runs what waited, in the order it came, for the contexts that still exist.
void open();
bool isOpen();
// Runs `work` now when open; otherwise once open, unless `context` has gone.
void whenOpen(QObject* context, std::function<void()> work);

} // namespace FirstFrameGate

} // namespace kestro
