#include "spaces/views/SpacePopover.h"

#include "kit/WindowAppearance.h"
#include "spaces/views/SpaceSettingsControls.h"
#include "spaces/views/SpaceSettingsView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace kestro {

namespace {
constexpr int kGap = 8;
}

SpacePopover::SpacePopover(Workspace& workspace, const QString& folder, bool dark, QWidget* anchor, QWidget* owner)
    : QWidget(anchor ? anchor->window() : nullptr, Qt::Tool | Qt::FramelessWindowHint), m_anchor(anchor),
      m_owner(owner), m_dark(dark) {
    setObjectName(QStringLiteral("spaceSettingsPopover"));
    setAccessibleName(QStringLiteral("Space settings"));
    setWindowTitle(QStringLiteral("Space settings"));
    WindowAppearance::setWindowAppearance(this, dark);
    setPalette(SettingsInk::palette(dark));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    m_settings = new SpaceSettingsView(workspace, folder, dark, this);
    column->addWidget(m_settings);
    qApp->installEventFilter(this);
}

SpacePopover::~SpacePopover() { qApp->removeEventFilter(this); }

void SpacePopover::popUp() {
    adjustSize();
    place();
    show();
    raise();
    activateWindow();
    m_settings->nameField()->setFocus(Qt::PopupFocusReason);
}

void SpacePopover::place() {
    if (!m_anchor)
        return;
    // Beside the anchor's trailing edge, centred on it as far as the screen
    // lets it.
    const QRect anchor(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
    QPoint at(anchor.right() + 1 + kGap, anchor.center().y() - height() / 2);
    if (QScreen* screen = m_anchor->screen()) {
        const QRect room = screen->availableGeometry();
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - height())));
        if (at.x() + width() > room.right() + 1)
            at.setX(std::max(room.left(), anchor.left() - kGap - width()));
    }
    move(at);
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
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(m_dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 50));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace kestro
