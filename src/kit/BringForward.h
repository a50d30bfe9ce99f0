#pragma once

#include "platform/FreshActivation.h"

#include <QPointer>
#include <QWidget>

namespace kestro {

// Raises and activates the shown top-level `window` for a request from
// another program: at once, and on X11 again once the application holds the
// server's current time, which taking the keyboard focus from that program
// needs.
inline void bringForward(QWidget* window) {
    window->raise();
    window->activateWindow();
    FreshActivation::activateAgain(window->windowHandle(), [window = QPointer<QWidget>(window)] {
        if (window && window->isVisible()) {
            window->raise();
            window->activateWindow();
        }
    });
}

} // namespace kestro
