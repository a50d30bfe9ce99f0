#include "widget/WidgetWindow.h"

#include "kit/PlainToolTip.h"
#include "platform/Defaults.h"
#include "shared/ProjectsSnapshot.h"
#include "widget/LinkHandOff.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QtConcurrent>

#include <xcb/xcb.h>

namespace kestro::Widget {

namespace {

constexpr int kDragThreshold = 4;

Defaults& widgetDefaults() { return Defaults::domain(QLatin1String(AppGroup::widgetIdentifier)); }
QString placeKey(Family family) { return QStringLiteral("place.") + familyName(family); }

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return found;
}

} // namespace

WidgetRow::WidgetRow(const Hit& hit, WidgetWindow* window) : QAbstractButton(window), m_link(hit.link), m_window(window) {
    setGeometry(hit.rect.toAlignedRect());
    setAccessibleName(hit.name);
    setText(hit.name);
    setPlainToolTip(this, hit.name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { m_window->openLink(m_link); });
}

void WidgetRow::mousePressEvent(QMouseEvent* event) {
    m_dragging = false;
    if (event->button() == Qt::LeftButton)
        m_window->beginDrag(event->globalPosition());
    QAbstractButton::mousePressEvent(event);
}

void WidgetRow::mouseMoveEvent(QMouseEvent* event) {
    if ((event->buttons() & Qt::LeftButton) && m_window->dragTo(event->globalPosition())) {
        m_dragging = true;
        setDown(false);
        return;
    }
    QAbstractButton::mouseMoveEvent(event);
}

void WidgetRow::mouseReleaseEvent(QMouseEvent* event) {
    if (m_dragging) {
        m_dragging = false;
        setDown(false);
        m_window->endDrag();
        return;
    }
    m_window->endDrag();
    QAbstractButton::mouseReleaseEvent(event);
}

WidgetWindow::WidgetWindow(ProjectsTimeline& timeline, Family family, std::function<void(const QUrl&)> open,
                           QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint | Qt::Tool),
      m_timeline(timeline), m_family(family), m_open(std::move(open)) {
    if (!m_open)
        m_open = [](const QUrl& link) { (void)QtConcurrent::run([link] { handToHost(link); }); };
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Kestro Projects"));
    setAccessibleName(QStringLiteral("Kestro Projects"));
    setFixedSize(familySize(family));
    const QVariantList xy = widgetDefaults().value(placeKey(family)).toList();
    const std::optional<QPoint> stored =
        xy.size() == 2 ? std::optional<QPoint>(QPoint(xy[0].toInt(), xy[1].toInt())) : std::nullopt;
    QList<QRect> screens;
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        screens << primary->availableGeometry();
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            screens << screen->availableGeometry();
    move(placeOnScreens(stored, size(), screens));
    connect(&m_timeline, &ProjectsTimeline::entryChanged, this, &WidgetWindow::refresh);
    refresh();
}

void WidgetWindow::refresh() {
    qDeleteAll(m_rows);
    m_rows.clear();
    // The hit areas come from a drawing of the entry; paintEvent draws it
    // again on screen.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&scratch);
    m_hits = paintEntry(p, m_timeline.entry(), m_family, QDateTime::currentDateTime());
    p.end();
    for (const Hit& hit : m_hits) {
        auto* row = new WidgetRow(hit, this);
        row->show();
        m_rows << row;
    }
    const auto order = ranked(m_timeline.entry().snapshot);
    setAccessibleDescription(order.isEmpty() ? QStringLiteral("No projects yet") : QString());
    update();
}

void WidgetWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paintEntry(p, m_timeline.entry(), m_family, QDateTime::currentDateTime());
}

void WidgetWindow::openLink(const QUrl& link) { m_open(link); }

void WidgetWindow::beginDrag(const QPointF& global) {
    m_pressGlobal = global;
    m_pressPlace = pos();
    m_pressed = true;
    m_moved = false;
}

bool WidgetWindow::dragTo(const QPointF& global) {
    if (!m_pressed)
        return false;
    const QPoint delta = (global - m_pressGlobal).toPoint();
    if (!m_moved && delta.manhattanLength() <= kDragThreshold)
        return false;
    m_moved = true;
    move(m_pressPlace + delta);
    return true;
}

void WidgetWindow::endDrag() {
    if (m_pressed && m_moved)
        (void)widgetDefaults().setValue(placeKey(m_family), QVariantList{pos().x(), pos().y()});
    m_pressed = false;
    m_moved = false;
}

void WidgetWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        beginDrag(event->globalPosition());
}

void WidgetWindow::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        dragTo(event->globalPosition());
}

void WidgetWindow::mouseReleaseEvent(QMouseEvent*) { endDrag(); }

void WidgetWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    keepBelowOnEveryDesktop();
}

// Tells the window manager to keep the window below the others, on every
// desktop, and out of the task bar and pager. The show event comes before
// the window is mapped, and a window manager reads these states from the
// window's own properties when it maps it (messages to an unmapped window
// are dropped); Qt adds its own states to the property, keeping these.
void WidgetWindow::keepBelowOnEveryDesktop() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t* connection = x11->connection();
    if (!connection)
        return;
    const auto window = xcb_window_t(winId());
    const std::array<xcb_atom_t, 4> states{
        atom(connection, "_NET_WM_STATE_BELOW"), atom(connection, "_NET_WM_STATE_STICKY"),
        atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"), atom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM,
                        32, uint32_t(states.size()), states.data());
    const uint32_t everyDesktop = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &everyDesktop);
    xcb_flush(connection);
}

} // namespace kestro::Widget
