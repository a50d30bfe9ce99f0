#pragma once

#include "kit/SeamDrag.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>

class QTimer;

namespace kestro {

class SpringValue;

// A thin strip between two areas that shares their room by a fraction:
// dragging it along `axis` moves the fraction, a double click puts it back
// to the middle (and the areas' owner eases them there: isCentring() is
// true while that change is made). Hovered or dragged it is active: a
// hover eases in and out on a short spring (at once under Reduce Motion), a
// drag shows at once. Subclasses draw it and say which fraction it moves;
// drags are measured against the length set with setTotalLength().
class SeamHandle : public QWidget {
    Q_OBJECT
public:
    SeamHandle(Qt::Orientation axis, const QString& motionLabel, QWidget* parent = nullptr);
    ~SeamHandle() override;

    void setTotalLength(double length) { m_totalLength = length; }
    double totalLength() const { return m_totalLength; }

    bool isActive() const { return m_hovering || m_drag.isDragging(); }
    // How active the strip looks, from 0 (idle) to 1 (hovered or dragged).
    double activity() const;
    // The seam's line at the present activity: 1 pixel of `idle` at rest,
    // 2 pixels of `tint` at 0.6 opacity when active.
    double lineThickness() const { return 1 + activity(); }
    QColor lineColour(const QColor& idle, const QColor& tint) const;
    bool isDragging() const { return m_drag.isDragging(); }
    // True while a double click puts the fraction back to the middle; the
    // areas ease there in this many milliseconds.
    bool isCentring() const { return m_centring; }
    static constexpr int kCentringMs = 320;
    // Ends a drag the system interrupted: no motion stays open.
    void cancelDrag();

protected:
    // The fraction the strip moves, and how it is set.
    virtual double fraction() const = 0;
    virtual void setFraction(double fraction) = 0;
    // The fraction a drag from `start` over `delta` pixels asks for; none
    // while the areas have no length.
    virtual std::optional<double> fractionFor(double start, double delta) const = 0;
    // A drag then moves the fraction at most once per frame of the screen,
    // however often the pointer reports (the first report and a release at
    // once): for areas whose layout and repaint take a good part of a frame.
    void followOncePerFrame() { m_oncePerFrame = true; }

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double along(const QMouseEvent* event) const;
    void follow(double fraction);
    void stop();
    void setHovering(bool hovering);

    Qt::Orientation m_axis;
    double m_totalLength = 0;
    bool m_hovering = false;
    bool m_centring = false;
    SpringValue* m_hoverLevel = nullptr;
    SeamDrag m_drag;
    bool m_oncePerFrame = false;
    // The pointer's latest fraction, waiting for the next frame.
    QTimer* m_frame = nullptr;
    std::optional<double> m_waiting;
};

} // namespace kestro
