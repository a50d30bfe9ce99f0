#include "app/shell/SpacePopover.h"

#include "app/shell/SpaceSettingsView.h"
#include "kit/Popover.h"
#include "kit/WindowAppearance.h"
#include "spaces/views/SpaceSettingsControls.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace kestro {

namespace {
constexpr int kGap = 2;
}

SpacePopover::SpacePopover(Workspace& workspace, const QString& folder, bool dark, QWidget* anchor, QWidget* owner)
    : QWidget(anchor ? anchor->window() : nullptr, Qt::Tool | Qt::FramelessWindowHint), m_workspace(workspace),
      m_folder(folder), m_anchor(anchor),
      m_owner(owner), m_dark(dark) {
    setObjectName(QStringLiteral("spaceSettingsPopover"));
    setAccessibleName(QStringLiteral("Space settings"));
    setWindowTitle(QStringLiteral("Space settings"));
    WindowAppearance::setWindowAppearance(this, dark);
    setPalette(SettingsInk::palette(dark));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kArrowDepth + 1, 1, kArrowDepth + 1, 1);
    m_settings = new SpaceSettingsView(workspace, folder, dark, this);
    column->addWidget(m_settings);
    qApp->installEventFilter(this);
    // A click into another application's window takes the focus from all
    // of ours; our own dialogs keep the application active.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && isVisible())
            Q_EMIT dismissRequested();
    });
}

SpacePopover::~SpacePopover() { qApp->removeEventFilter(this); }

void SpacePopover::setDark(bool dark) {
    if (dark == m_dark)
        return;
    m_dark = dark;
    WindowAppearance::setWindowAppearance(this, dark);
    setPalette(SettingsInk::palette(dark));
    // The settings give their scheme to each control as they make it, so
    // they are made anew; what they edit was stored as it changed.
    const bool typing = m_settings->isAncestorOf(QApplication::focusWidget());
    auto* fresh = new SpaceSettingsView(m_workspace, m_folder, dark, this);
    delete layout()->replaceWidget(m_settings, fresh);
    m_settings->hide();
    m_settings->deleteLater();
    m_settings = fresh;
    fresh->show();
    if (isVisible()) {
        adjustSize();
        place();
        if (typing)
            fresh->nameField()->setFocus(Qt::OtherFocusReason);
    }
    update();
}

void SpacePopover::popUp() {
    adjustSize();
    place();
    show();
    raise();
    activateWindow();
    m_settings->nameField()->setFocus(Qt::PopupFocusReason);
}

void SpacePopover::place() {
    if (!m_anchor) {
        setArrow(m_arrowOnLeft, height() / 2.0);
        return;
    }
    const Popover::Placement placement = Popover::beside(*m_anchor, size(), kGap, kRadius + kArrowWidth / 2.0);
    move(placement.at);
    setArrow(placement.arrowOnLeft, placement.tipY);
}

QPainterPath SpacePopover::outline(const QSize& size, bool arrowOnLeft, double tipY) {
    return Popover::outline(size, arrowOnLeft, tipY, kRadius, kArrowDepth, kArrowWidth);
}

void SpacePopover::setArrow(bool onLeft, double tipY) {
    m_arrowOnLeft = onLeft;
    m_tipY = tipY;
    // Without a compositor a window cannot be see-through; its shape is cut
    // out instead.
    setMask(QRegion(outline(size(), onLeft, tipY).toFillPolygon().toPolygon()));
    update();
}

bool SpacePopover::owns(const QWidget* widget) const {
    for (const QWidget* w = widget ? widget->window() : nullptr; w;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        if (w == this)
            return true;
    }
    return false;
}

bool SpacePopover::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !isVisible() || owns(widget))
            break;
        if (m_owner && (widget == m_owner || m_owner->isAncestorOf(widget)))
            break;
        Q_EMIT dismissRequested();
        break;
    }
    case QEvent::KeyPress: {
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            Q_EMIT dismissRequested();
            return true;
        }
        break;
    }
    case QEvent::Move:
    case QEvent::Resize:
        // The window moved, or a layout moved the anchor inside it.
        if (m_anchor && (watched == m_anchor->window() || watched == m_anchor) && isVisible())
            place();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void SpacePopover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Popover::paint(p, rect(), outline(size(), m_arrowOnLeft, m_tipY), palette().color(QPalette::Window), m_dark);
}

void SpacePopover::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

} // namespace kestro
