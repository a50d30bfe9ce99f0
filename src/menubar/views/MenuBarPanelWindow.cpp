#include "menubar/views/MenuBarPanelWindow.h"

#include "kit/ContinuousCorners.h"
#include "kit/TranslucentFill.h"
#include "kit/WindowAppearance.h"
#include "platform/X11Desktop.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace kestro {

namespace {
// The dark plate of the panel: see-through under a compositor, solid
// without one.
const QColor kTranslucentPlate(30, 30, 32, 232);
const QColor kOpaquePlate(36, 36, 38);
const QColor kPlateEdge(255, 255, 255, 36);
} // namespace

MenuBarPanelWindow::MenuBarPanelWindow()
    // A tool window rather than a popup: popups are left out of what
    // screen readers see of the application, and hold the attention poll.
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint) {
    setObjectName(QStringLiteral("menuBarPanel"));
    setWindowTitle(QStringLiteral("Kestro"));
    setAccessibleName(QStringLiteral("Kestro"));
    WindowAppearance::setWindowAppearance(this, true);
    m_composited = X11Desktop::windowsAreComposited();
    setAttribute(Qt::WA_TranslucentBackground, m_composited);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The height is the content's, set by followHeight: a minimum taken
    // from the content's last height would hold the window one step behind
    // it (the layout learns of a new height only after it is reported).
    column->setSizeConstraint(QLayout::SetNoConstraint);
    // It closes when the keyboard goes to another window (a click
    // elsewhere, another application), but not to a menu or tooltip of its
    // own.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
        if (!isVisible() || !m_hadFocus)
            return;
        if (focused == windowHandle())
            return;
        if (focused && (focused->type() == Qt::Popup || focused->type() == Qt::ToolTip))
            return;
        hide();
    });
}

MenuBarPanelWindow::~MenuBarPanelWindow() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void MenuBarPanelWindow::setContent(QWidget* content) {
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    if (content) {
        content->setParent(this);
        layout()->addWidget(content);
    }
}

void MenuBarPanelWindow::anchor(const QPoint& topLeft, int width, bool growsUp) {
    m_growsUp = growsUp;
    m_anchorEdge = growsUp ? topLeft.y() + height() : topLeft.y();
    setGeometry(topLeft.x(), topLeft.y(), width, height());
}

void MenuBarPanelWindow::followHeight(int wanted) {
    if (wanted <= 0 || wanted == height())
        return;
    const int top = m_growsUp ? m_anchorEdge - wanted : (isVisible() ? m_anchorEdge : y());
    setGeometry(x(), top, width(), wanted);
}

bool MenuBarPanelWindow::holds(QObject* object) const {
    auto* widget = qobject_cast<QWidget*>(object);
    return widget && widget->window() == this;
}

bool MenuBarPanelWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::InputMethod:
        if (holds(watched)) {
            const auto* typed = static_cast<QInputMethodEvent*>(event);
            m_composing = !typed->preeditString().isEmpty();
        }
        break;
    case QEvent::KeyPress:
        // The first widget to see a key in this window is the focused one;
        // its ancestors see it only when it passes the key on.
        // (the window itself when nothing in it has the focus).
        if (onKey && !m_composing && holds(watched)
            && watched == (QApplication::focusWidget() ? QApplication::focusWidget() : this)
            && onKey(*static_cast<QKeyEvent*>(event)))
            return true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void MenuBarPanelWindow::showEvent(QShowEvent* event) {
    // Keys are looked at only while the panel shows, when it has the
    // keyboard; they reach the focused widget inside the content, which is
    // rebuilt as it changes, so the filter is on the application rather than
    // on each widget.
    qApp->installEventFilter(this);
    m_hadFocus = false;
    QWidget::showEvent(event);
}

void MenuBarPanelWindow::changeEvent(QEvent* event) {
    // Losing the keyboard closes the panel only once it had it: it opens
    // while another window still has it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_hadFocus = true;
    QWidget::changeEvent(event);
}

void MenuBarPanelWindow::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    m_composing = false;
    QWidget::hideEvent(event);
    if (onHidden)
        onHidden();
}

void MenuBarPanelWindow::resizeEvent(QResizeEvent* event) {
    updateShape();
    QWidget::resizeEvent(event);
}

void MenuBarPanelWindow::updateShape() {
    if (m_composited) {
        clearMask();
        return;
    }
    setMask(QRegion(ContinuousCorners::path(QRectF(rect()), kCornerRadius).toFillPolygon().toPolygon()));
}

void MenuBarPanelWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!m_composited) {
        painter.fillRect(rect(), kOpaquePlate);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kPlateEdge, 1));
        painter.setBrush(Qt::NoBrush);
        ContinuousCorners::draw(painter, plate, kCornerRadius);
        return;
    }
    // The rounded plate is drawn once per size and laid down in bands.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    if (m_plate.size() != pixels) {
        m_plate = QPixmap(pixels);
        m_plate.setDevicePixelRatio(ratio);
        m_plate.fill(Qt::transparent);
        QPainter shape(&m_plate);
        shape.setRenderHint(QPainter::Antialiasing);
        shape.setPen(QPen(kPlateEdge, 1));
        shape.setBrush(kTranslucentPlate);
        ContinuousCorners::draw(shape, plate, kCornerRadius);
    }
    drawTranslucentPixmap(painter, rect(), m_plate, QRectF(QPointF(0, 0), QSizeF(m_plate.size())));
}

} // namespace kestro
