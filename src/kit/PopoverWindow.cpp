#include "kit/PopoverWindow.h"

#include "kit/WindowAppearance.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace kestro {

namespace {

Qt::WindowFlags flagsFor(PopoverWindow::Focus focus) {
    switch (focus) {
    case PopoverWindow::Focus::grab:
        return Qt::Popup;
    case PopoverWindow::Focus::take:
        return Qt::Tool | Qt::FramelessWindowHint;
    case PopoverWindow::Focus::none:
        break;
    }
    return Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
}

} // namespace

PopoverWindow::PopoverWindow(QWidget* anchor, Focus focus, Side side, QWidget* parent)
    : QWidget(parent ? parent : anchor, flagsFor(focus)), m_anchor(anchor), m_focus(focus), m_side(side) {
    if (focus == Focus::none) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
    }
    if (focus != Focus::grab) {
        // A click into another application's window takes the focus from
        // all of ours; our own dialogs keep the application active.
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive && isVisible())
                Q_EMIT dismissRequested();
        });
    }
}

PopoverWindow::~PopoverWindow() { watch(false); }

void PopoverWindow::setGap(int gap) { m_gap = gap; }

void PopoverWindow::setArrow(const Popover::Arrow& arrow) { m_arrow = arrow; }

void PopoverWindow::setLeftAligned(bool left) { m_leftAligned = left; }

void PopoverWindow::setOwner(QWidget* owner) { m_owner = owner; }

void PopoverWindow::popUp() {
    place();
    show();
    raise();
    if (m_focus == Focus::take)
        activateWindow();
}

void PopoverWindow::place() {
    if (m_side != Side::trailing) {
        if (m_anchor)
            move(Popover::belowOrAbove(*m_anchor, size(), m_gap, m_side == Side::above, m_leftAligned));
        return;
    }
    if (!m_anchor) {
        pointArrow(m_arrowOnLeft, height() / 2.0);
        return;
    }
    const Popover::Placement placement =
        Popover::beside(*m_anchor, size(), m_gap, m_arrow.radius + m_arrow.width / 2.0);
    move(placement.at);
    pointArrow(placement.arrowOnLeft, placement.tipY);
}

void PopoverWindow::pointArrow(bool onLeft, double tipY) {
    m_arrowOnLeft = onLeft;
    m_tipY = tipY;
    // Without a compositor a window cannot be see-through; its shape is cut
    // out instead.
    setMask(QRegion(Popover::outline(size(), onLeft, tipY, m_arrow.radius, m_arrow.depth, m_arrow.width)
                        .toFillPolygon()
                        .toPolygon()));
    update();
}

QColor PopoverWindow::edgeColor() const { return {}; }

void PopoverWindow::watch(bool on) {
    if (on == m_watching)
        return;
    m_watching = on;
    if (m_focus != Focus::grab) {
        if (on)
            // A press outside lands on whichever widget of whichever of our
            // windows lies under the pointer, and Escape for a popover that
            // never has the keyboard on whichever widget has it: only the
            // application meets them all. Watched only while it shows.
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
        return;
    }
    // Holding the pointer and the keys, it needs to see only the anchor move.
    if (on)
        m_anchorWindow = m_anchor ? m_anchor->window() : nullptr;
    for (QWidget* watched : {m_anchor.data(), m_anchorWindow.data()}) {
        if (!watched)
            continue;
        if (on)
            watched->installEventFilter(this);
        else
            watched->removeEventFilter(this);
    }
}

bool PopoverWindow::owns(const QWidget* widget) const {
    for (const QWidget* w = widget ? widget->window() : nullptr; w;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        if (w == this)
            return true;
    }
    return false;
}

bool PopoverWindow::isOnOwner(const QWidget* widget) const {
    return m_owner && (widget == m_owner || m_owner->isAncestorOf(widget));
}

bool PopoverWindow::isOnOwner(const QPoint& global) const {
    return m_owner && m_owner->rect().contains(m_owner->mapFromGlobal(global));
}

bool PopoverWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        // The anchor's window moved, or a layout moved the anchor in it.
        if (m_anchor && (watched == m_anchor || watched == m_anchor->window()) && isVisible())
            place();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (m_focus != Focus::grab && watched->isWidgetType() && isVisible()) {
            const auto* widget = static_cast<const QWidget*>(watched);
            if (!owns(widget) && !isOnOwner(widget))
                Q_EMIT dismissRequested();
        }
        break;
    case QEvent::KeyPress: {
        if (m_focus == Focus::grab || !isVisible() || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            break;
        // One that has the keyboard hears Escape in its own window only (in
        // a dialog it opened, Escape is the dialog's).
        const auto* widget = qobject_cast<const QWidget*>(watched);
        if (m_focus == Focus::none || (widget && widget->window() == this)) {
            Q_EMIT dismissRequested();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void PopoverWindow::mousePressEvent(QMouseEvent* event) {
    // Only a popup that holds the pointer hears presses outside it. The one
    // that closes it on its owner must not go on to the owner, which would
    // open it again.
    if (m_focus == Focus::grab)
        setAttribute(Qt::WA_NoMouseReplay, !rect().contains(event->position().toPoint()) &&
                                               isOnOwner(event->globalPosition().toPoint()));
    QWidget::mousePressEvent(event);
}

void PopoverWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_side == Side::trailing) {
        Popover::paint(painter, rect(),
                       Popover::outline(size(), m_arrowOnLeft, m_tipY, m_arrow.radius, m_arrow.depth, m_arrow.width),
                       palette().color(QPalette::Window), WindowAppearance::isDark(this));
        return;
    }
    const QColor edge = edgeColor();
    if (!edge.isValid())
        return;
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(edge);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void PopoverWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void PopoverWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    watch(true);
}

void PopoverWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    watch(false);
}

} // namespace kestro
