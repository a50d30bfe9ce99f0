#pragma once

class QWidget;

namespace kestro {

// Makes a widget pulse in opacity (1.0 to 0.4 and back, 0.9 s each way,
// eased) while `active` is true and the desktop does not ask for reduced
// motion; otherwise, and when called again with false, the widget shows
// steadily. Calling it again with the same flag changes nothing.
void symbolPulse(QWidget* widget, bool active);

// Whether the widget pulses now.
bool isPulsing(const QWidget* widget);

} // namespace kestro
