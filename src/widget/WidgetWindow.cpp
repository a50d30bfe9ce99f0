#include "widget/WidgetWindow.h"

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
    setToolTip(hit.name);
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
    const QVariant place = widgetDefaults().value(placeKey(family));
    const QVariantList xy = place.toList();
    if (xy.size() == 2) {
        move(xy[0].toInt(), xy[1].toInt());
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        move(room.right() - width() - 24, room.top() + 24);
    }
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

// Asks the window manager to keep the window below the others, on every
// desktop, and out of the task bar and pager (the EWMH messages for a
// mapped window).
void WidgetWindow::keepBelowOnEveryDesktop() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t* connection = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!connection || !screen)
        return;
    const auto window = xcb_window_t(winId());
    const auto send = [&](xcb_atom_t type, std::array<uint32_t, 5> data) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = type;
        for (size_t i = 0; i < data.size(); ++i)
            message.data.data32[i] = data[i];
        xcb_send_event(connection, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    };
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    constexpr uint32_t kAdd = 1;
    send(state, {kAdd, atom(connection, "_NET_WM_STATE_BELOW"), atom(connection, "_NET_WM_STATE_STICKY"), 1, 0});
    send(state, {kAdd, atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"), atom(connection, "_NET_WM_STATE_SKIP_PAGER"),
                 1, 0});
    const uint32_t everyDesktop = 0xFFFFFFFF;
    send(atom(connection, "_NET_WM_DESKTOP"), {everyDesktop, 1, 0, 0, 0});
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &everyDesktop);
    xcb_flush(connection);
}

} // namespace kestro::Widget
