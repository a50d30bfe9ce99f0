#pragma once

#include <QFont>

class QWidget;

namespace kestro::FontSize {

// Font sizes in this application are logical pixels: a size of 13 is 13
// pixels on a screen of 96 logical DPI and on one of 144 alike, where Qt's
// points would grow with the DPI. These turn such a size into a QFont size.

// The point size that draws `pixels` logical pixels at `logicalDpi`.
double pointSize(double pixels, double logicalDpi);
// Sets `font` to `pixels` logical pixels on the primary screen (96 DPI
// without one).
void apply(QFont& font, double pixels);
// `font` at `pixels` logical pixels.
QFont sized(QFont font, double pixels);
// `base` (the application's font unless given) at `pixels` logical pixels
// and `weight`.
QFont weighted(double pixels, QFont::Weight weight, QFont base = QFont());

} // namespace kestro::FontSize
