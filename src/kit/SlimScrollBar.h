#pragma once

#include <QString>

class QScrollBar;

namespace kestro::SlimScrollBar {

// A slim vertical scroll bar without arrow buttons, its handle standing out
// from the background in either appearance (the standard one stays light
// on a dark view), as a style sheet.
QString styleSheet(bool dark);

// Gives `bar` that look in the appearance of the window it shows in, and
// follows that appearance.
void apply(QScrollBar* bar);

} // namespace kestro::SlimScrollBar
