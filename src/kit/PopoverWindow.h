#pragma once

#include "kit/Popover.h"

#include <QPointer>
#include <QWidget>

namespace kestro {

// A small window that hangs at a control (the anchor): beside it with an
// arrow pointing at it, or below or above it as a plain box, on the anchor's
// screen. While it shows it follows the anchor as the anchor's window moves
// or resizes or the anchor moves in it, and it goes on Escape, on a press
// outside it and when another application takes the focus. How it goes
// depends on how it holds the keyboard (`Focus`):
// - `grab`: it holds the pointer and the keyboard while open, as a menu
//   does; the window system closes it on a press outside, and Escape closes
//   it. A press on the owner that closes it does not reach the owner, which
//   would open it again.
// - `take`: a window of its own that is activated and has the keyboard, and
//   may open windows of its own (a dialog, a picker), which count as inside
//   it. Escape in it, a press anywhere outside it and the owner, or another
//   application taking the focus ask for it to go (dismissRequested).
// - `none`: it never has the keyboard and shows without activating. Escape,
//   wherever the keyboard is in our windows, asks for it to go and goes no
//   further; a press outside and another application taking the focus as
//   with `take`.
// The owner (none unless set) is the control that opens and closes it.
// Main thread only.
class PopoverWindow : public QWidget {
    Q_OBJECT
public:
    enum class Focus { grab, take, none };
    enum class Side { trailing, below, above };

    // `parent` owns it; null takes the anchor.
    PopoverWindow(QWidget* anchor, Focus focus, Side side, QWidget* parent = nullptr);
    ~PopoverWindow() override;

    QWidget* anchor() const { return m_anchor; }
    Focus focus() const { return m_focus; }
    Side side() const { return m_side; }

    // The free pixels between it and the anchor (2 unless set).
    void setGap(int gap);
    // Beside the anchor: the arrow's shape.
    void setArrow(const Popover::Arrow& arrow);
    const Popover::Arrow& arrow() const { return m_arrow; }
    // Below or above the anchor: at its left edge rather than centred on it.
    void setLeftAligned(bool left);
    void setOwner(QWidget* owner);

    // Places it at the anchor and shows it, raised; `take` activates it too.
    void popUp();
    // Places it at the anchor at its present size; it does so by itself as
    // it resizes and as the anchor moves.
    void place();
    // Beside the anchor: the side the arrow is on and its tip, from the top.
    bool arrowOnLeft() const { return m_arrowOnLeft; }
    double arrowTipY() const { return m_tipY; }

Q_SIGNALS:
    // Escape, a press outside or another application taking the focus
    // (`take` and `none`).
    void dismissRequested();

protected:
    // Below or above the anchor: the edge drawn round the box; none (the
    // default) draws none.
    virtual QColor edgeColor() const;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void watch(bool on);
    bool owns(const QWidget* widget) const;
    bool isOnOwner(const QWidget* widget) const;
    bool isOnOwner(const QPoint& global) const;
    void pointArrow(bool onLeft, double tipY);

    QPointer<QWidget> m_anchor;
    // The window the anchor was in when the watch began.
    QPointer<QWidget> m_anchorWindow;
    QPointer<QWidget> m_owner;
    Focus m_focus;
    Side m_side;
    int m_gap = 2;
    bool m_leftAligned = false;
    bool m_watching = false;
    Popover::Arrow m_arrow;
    bool m_arrowOnLeft = true;
    double m_tipY = 0;
};

} // namespace kestro
