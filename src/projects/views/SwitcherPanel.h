#pragma once

#include "projects/ProjectSwitcher.h"

#include <QWidget>

namespace kestro {

class SwitcherHUD;

// The switcher's floating window: frameless, above every other window (full
// screen ones included), never focused and never activating the host, so
// the keys stay with the switcher's grabs and the active application keeps
// the keyboard. Made once and kept; each show only moves and raises it.
// A press on a tile reaches the switcher (the poll may miss a quick click).
// Where no compositor blends translucent windows, a rounded mask cuts the
// plate's corners.
class SwitcherPanel : public QWidget, public ProjectSwitcher::Panel {
    Q_OBJECT
public:
    explicit SwitcherPanel(SwitcherModel& model);

    SwitcherHUD* hud() const { return m_hud; }
    // Told of a left-button press on the panel, at its desktop position.
    void setPressHandler(std::function<void(const QPointF&)> handler) { m_pressed = std::move(handler); }
    void showAt(const QRect& frame) override;
    void hide() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    SwitcherHUD* m_hud;
    std::function<void(const QPointF&)> m_pressed;
};

} // namespace kestro
