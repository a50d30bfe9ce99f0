#include "app/shell/SidebarColumn.h"

#include "app/Workspace.h"
#include "app/shell/TitleRow.h"
#include "kit/ChromeScheme.h"
#include "kit/SidebarInk.h"
#include "kit/WindowAppearance.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "spaces/views/SpaceBackdrop.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace kestro {

namespace {
const QString kWidthKey = QStringLiteral("sidebarWidth");
}

SidebarColumn::SidebarColumn(Workspace& workspace, Defaults& settings, QWidget* sidebar, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_settings(settings), m_width(storedWidth(settings.value(kWidthKey))) {
    setObjectName(QStringLiteral("sidebarColumn"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("sidebarTopStrip"));
    strip->setFixedHeight(kStripHeight);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(kButtonRoom);
    row->addWidget(new SidebarToggle(workspace, strip), 0, Qt::AlignVCenter);
    row->addStretch(1);
    column->addWidget(strip);

    if (sidebar) {
        sidebar->setParent(this);
        column->addWidget(sidebar, 1);
    } else {
        column->addStretch(1);
    }
    // After the window has taken the new space's schemes.
    connect(&workspace, &Workspace::spaceChanged, this, &SidebarColumn::refreshBackdrop, Qt::QueuedConnection);
    refreshBackdrop();
}

void SidebarColumn::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The chrome's scheme arrives as a palette.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        refreshBackdrop();
}

void SidebarColumn::refreshBackdrop() {
    const bool dark = windowColorScheme(this).value_or(WindowAppearance::isDark(parentWidget() ? parentWidget() : this));
    const auto backdrop = SpaceBackdrop::inkBackdrop(m_workspace.space(), dark);
    if (SidebarInk::backdrop(this) == backdrop)
        return;
    SidebarInk::setBackdrop(this, backdrop);
    update();
    for (QWidget* child : findChildren<QWidget*>())
        child->update();
}

double SidebarColumn::storedWidth(const QVariant& stored) {
    switch (stored.typeId()) {
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::Int:
        return stored.toDouble();
    default:
        return kDefaultWidth;
    }
}

double SidebarColumn::dragWidth(double start, double dx) {
    return std::min(std::max(start + dx, kMinimumWidth), kMaximumWidth);
}

void SidebarColumn::setColumnWidth(double width) {
    if (width == m_width)
        return;
    m_width = width;
    Q_EMIT columnWidthChanged();
}

void SidebarColumn::dragTo(double width) {
    if (width == m_width)
        return;
    setColumnWidth(width);
    // A drag changes the width many times; the store writes it once the
    // drag has rested (and before the application quits).
    warnIfFailed(lcApp, m_settings.setValueCoalesced(kWidthKey, m_width), "store the sidebar width");
}

SidebarEdge::SidebarEdge(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sidebarEdge"));
    setAccessibleName(QStringLiteral("Resize sidebar"));
    setCursor(Qt::SizeHorCursor);
    setFixedWidth(kWidth);
}

SidebarEdge::~SidebarEdge() = default;

void SidebarEdge::setColumn(SidebarColumn* column) {
    if (m_column != column)
        cancelDrag();
    m_column = column;
}

void SidebarEdge::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_drag.press(event->globalPosition().x());
}

void SidebarEdge::mouseMoveEvent(QMouseEvent* event) {
    if (!m_column)
        return;
    if (const auto step = m_drag.move(event->globalPosition().x(), [this] { return m_column->columnWidth(); }))
        m_column->dragTo(SidebarColumn::dragWidth(step->start, step->delta));
}

void SidebarEdge::mouseReleaseEvent(QMouseEvent*) { stop(); }

void SidebarEdge::hideEvent(QHideEvent* event) {
    cancelDrag();
    QWidget::hideEvent(event);
}

void SidebarEdge::cancelDrag() { stop(); }

void SidebarEdge::stop() {
    m_drag.stop();
}

} // namespace kestro
