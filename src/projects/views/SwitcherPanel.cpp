/*
 * Hosts the HUD in a top-level window that it fills edge to edge, at whatever frame the caller
 * passes to showAt. Left presses go on to the handler in desktop coordinates, and a resize decides
 * anew whether the corners need a mask.
 */
#include "projects/views/SwitcherPanel.h"

#include "kit/ContinuousCorners.h"
#include "platform/X11Desktop.h"
#include "projects/views/SwitcherHUD.h"

#include <QMouseEvent>
#include <QRegion>
#include <QVBoxLayout>

namespace kestro {

SwitcherPanel::SwitcherPanel(SwitcherModel& model)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint
                           | Qt::WindowDoesNotAcceptFocus),
      m_hud(new SwitcherHUD(model, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Project Switcher"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_hud);
}

void SwitcherPanel::showAt(const QRect& frame) {
    setGeometry(frame);
    QWidget::show();
    raise();
}

void SwitcherPanel::hide() { QWidget::hide(); }

void SwitcherPanel::mousePressEvent(QMouseEvent* event) {
    // The handler is optional, so an unset one is skipped. Presses of other buttons end here too.
    if (event->button() == Qt::LeftButton && m_pressed)
        m_pressed(event->globalPosition());
    event->accept();
}

void SwitcherPanel::resizeEvent(QResizeEvent*) {
    if (X11Desktop::windowsAreComposited()) {
        clearMask();
        return;
    }
    // The radius grows with the metrics, for example 26 at scale 1 and 39 at scale 1.5.
    const double radius = 26 * m_hud->model().metrics().scale();
    setMask(QRegion(ContinuousCorners::path(QRectF(rect()), radius).toFillPolygon().toPolygon()));
}

} // namespace kestro
