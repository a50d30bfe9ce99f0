#include "app/shell/SpacePopover.h"

#include "app/shell/SpaceSettingsView.h"
#include "kit/ContinuousCorners.h"
#include "kit/WindowAppearance.h"
#include "spaces/views/SpaceSettingsControls.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace kestro {

namespace {
constexpr int kGap = 2;
}

SpacePopover::SpacePopover(Workspace& workspace, const QString& folder, bool dark, QWidget* anchor, QWidget* owner)
    : QWidget(anchor ? anchor->window() : nullptr, Qt::Tool | Qt::FramelessWindowHint), m_anchor(anchor),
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
    // Beside the anchor's trailing edge, centred on it as far as the screen
    // lets it, the arrow pointing at the anchor's middle.
    const QRect anchor(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
    QPoint at(anchor.right() + 1 + kGap, anchor.center().y() - height() / 2);
    bool onLeft = true;
    if (QScreen* screen = m_anchor->screen()) {
        const QRect room = screen->availableGeometry();
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - height())));
        if (at.x() + width() > room.right() + 1) {
            at.setX(std::max(room.left(), anchor.left() - kGap - width()));
            onLeft = false;
        }
    }
    move(at);
    const double inset = kRadius + kArrowWidth / 2.0;
    setArrow(onLeft, std::clamp(anchor.center().y() + 0.5 - at.y(), inset, std::max(inset, height() - inset)));
}

QPainterPath SpacePopover::outline(const QSize& size, bool arrowOnLeft, double tipY) {
    const QRectF body = QRectF(QPointF(0, 0), size).adjusted(kArrowDepth, 0, -kArrowDepth, 0);
    QPainterPath path = ContinuousCorners::path(body, kRadius);
    const double base = arrowOnLeft ? body.left() + 1 : body.right() - 1;
    const double tip = arrowOnLeft ? 0 : size.width();
    QPainterPath arrow;
    arrow.moveTo(base, tipY - kArrowWidth / 2.0);
    arrow.lineTo(tip, tipY);
    arrow.lineTo(base, tipY + kArrowWidth / 2.0);
    arrow.closeSubpath();
    return path.united(arrow);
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
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setRenderHint(QPainter::Antialiasing);
    // Twice as wide as it shows: the outer half falls outside the shape.
    p.setPen(QPen(m_dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 50), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline(size(), m_arrowOnLeft, m_tipY));
}

void SpacePopover::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

} // namespace kestro
