#pragma once

#include <QBrush>
#include <QPen>

class QColor;
class QPainter;
class QPixmap;
class QRect;
class QRectF;

namespace kestro {

// Translucent painting on the calling thread. Qt's raster engine splits a
// translucent blend of 96 or more spans (pixel rows, or pieces of rows under
// a clip) across its thread pool and waits for the pieces: a veil over a
// pane, a 1-pixel line down a window, even a small antialiased capsule. The
// work is tiny, but on a busy machine those threads start late, and a view
// repainted every frame (a drag, an animation) then holds up the frame for
// several milliseconds. These paint the same pixels in bands of 32 device
// pixel rows, which stay below that size with up to two clip rectangles
// across a row.

// Fills `area` with a translucent colour.
void fillTranslucent(QPainter& painter, const QRectF& area, const QColor& color);

// Draws `source` (in the pixmap's own pixels) of `pixmap` into `target`. The
// painter's transform must be a translation; `target` should lie within one
// rectangle of the clip (a widget's dirty region comes as such rectangles).
void drawTranslucentPixmap(QPainter& painter, const QRect& target, const QPixmap& pixmap, const QRectF& source);

// drawRoundedRect, antialiased, through a picture of the shape kept for its
// size, offset within the pixel, colours and scale (the picture itself is
// drawn by Qt, once). Drawn directly under a transform other than a
// translation, or with a brush other than a plain colour.
void drawTranslucentRoundedRect(QPainter& painter, const QRectF& rect, double radius, const QPen& pen,
                                const QBrush& brush);

} // namespace kestro
