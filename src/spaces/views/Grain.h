#pragma once

#include <QImage>
#include <QWidget>

class QPainter;

namespace kestro {

// The grain over a backdrop: a fixed noise tile of faint white specks,
// repeated over the area at its 256-pixel logical size and never smoothed.
namespace Grain {

constexpr int kTileSize = 256;

// The display scale a tile is made for: the scale rounded (halves away from
// zero), at least 1.
int tileScale(double scale);
// The noise tile for a display scale: 256 × s device pixels for s =
// tileScale(scale), device pixel ratio s, premultiplied ARGB32 where every
// pixel is (v, v, v, v). Made once per s and kept for the process; every
// process draws the same tile. Main thread only.
QImage tile(double scale);
// The grain's opacity: the amount, times 0.9 over a dark scheme.
double strength(double amount, bool dark);
// Tiles `rect` with the grain of `amount` at the painter's display scale.
void paint(QPainter& painter, const QRectF& rect, double amount, bool dark);

} // namespace Grain

// The grain as a layer of its own: it fills its widget and takes no clicks.
class GrainView : public QWidget {
    Q_OBJECT
public:
    GrainView(double amount, bool dark, QWidget* parent = nullptr);
    void setAmount(double amount);
    void setDark(bool dark);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_amount;
    bool m_dark;
};

} // namespace kestro
