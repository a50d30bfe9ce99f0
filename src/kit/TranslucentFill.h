#pragma once

class QColor;
class QPainter;
class QRectF;

namespace kestro {

// Fills `area` with a translucent colour on the calling thread. Qt's raster
// engine splits a blend of more than about a hundred pixel rows across its
// thread pool and waits for the pieces; on a busy machine those threads start
// late, and a veil over a whole pane then holds up the frame for several
// milliseconds. Bands of 64 device pixel rows stay below that size.
void fillTranslucent(QPainter& painter, const QRectF& area, const QColor& color);

} // namespace kestro
