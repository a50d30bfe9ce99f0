#include "platform/X11Desktop.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace kestro {

namespace {

xcb_connection_t* x11Connection() { return X11Desktop::connection(); }

xcb_window_t x11Root(xcb_connection_t*) { return X11Desktop::rootWindow(); }

xcb_atom_t internDesktopAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

struct DesktopAtoms {
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t clientList = XCB_ATOM_NONE;
    xcb_atom_t wmPid = XCB_ATOM_NONE;
};

struct TrayAtoms {
    xcb_atom_t selection = XCB_ATOM_NONE;
    xcb_atom_t colors = XCB_ATOM_NONE;
    xcb_atom_t manager = XCB_ATOM_NONE;
};

const TrayAtoms& trayAtoms(xcb_connection_t* c) {
    static const TrayAtoms a{internDesktopAtom(c, "_NET_SYSTEM_TRAY_S0"), internDesktopAtom(c, "_NET_SYSTEM_TRAY_COLORS"),
                             internDesktopAtom(c, "MANAGER")};
    return a;
}

const DesktopAtoms& desktopAtoms(xcb_connection_t* c) {
    static const DesktopAtoms a{internDesktopAtom(c, "_NET_ACTIVE_WINDOW"), internDesktopAtom(c, "_NET_CLIENT_LIST"),
                         internDesktopAtom(c, "_NET_WM_PID")};
    return a;
}

// A property of 32-bit values (windows, cardinals).
QList<quint32> windowCardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    QList<quint32> values;
    if (property == XCB_ATOM_NONE)
        return values;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr);
    if (!reply)
        return values;
    if (reply->format == 32) {
        const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        values.reserve(count);
        for (int i = 0; i < count; ++i)
            values.append(data[i]);
    }
    std::free(reply);
    return values;
}

} // namespace

class X11Desktop::Filter : public QAbstractNativeEventFilter {
public:
    explicit Filter(X11Desktop* desktop) : m_desktop(desktop) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (m_desktop->handleTrayEvent(event))
            return false;
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        xcb_connection_t* c = x11Connection();
        if (!c || notify->window != x11Root(c))
            return false;
        m_desktop->handlePropertyChange(notify->atom);
        return false; // Qt reads the root's properties too
    }

private:
    X11Desktop* m_desktop;
};

xcb_connection_t* X11Desktop::connection() {
    if (!qGuiApp || QGuiApplication::platformName() != u"xcb")
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

quint32 X11Desktop::rootWindow() {
    xcb_connection_t* c = connection();
    const xcb_screen_t* screen = c ? xcb_setup_roots_iterator(xcb_get_setup(c)).data : nullptr;
    return screen ? screen->root : quint32(XCB_WINDOW_NONE);
}

X11Desktop* X11Desktop::instance() {
    static X11Desktop* desktop = x11Connection() ? new X11Desktop : nullptr;
    return desktop;
}

X11Desktop::X11Desktop() : QObject(QCoreApplication::instance()) {
    xcb_connection_t* c = x11Connection();
    const xcb_window_t root = x11Root(c);
    // Add the root's property changes to what this client hears of it.
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr);
    // Structure notes bring the announcement of a new tray manager.
    const uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE
        | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    std::free(attributes);
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    m_clients = clientList();
    static Filter filter(this);
    QCoreApplication::instance()->installNativeEventFilter(&filter);
}

bool X11Desktop::handlePropertyChange(quint32 atom) {
    xcb_connection_t* c = x11Connection();
    if (!c)
        return false;
    if (atom == desktopAtoms(c).activeWindow) {
        Q_EMIT activeWindowChanged();
        return true;
    }
    if (atom == desktopAtoms(c).clientList) {
        const QList<quint32> now = clientList();
        bool left = false;
        for (quint32 window : std::as_const(m_clients))
            left = left || !now.contains(window);
        m_clients = now;
        if (left)
            Q_EMIT clientLeft();
        return true;
    }
    return false;
}

std::optional<qint64> X11Desktop::activeWindowPid() {
    xcb_connection_t* c = x11Connection();
    if (!c)
        return std::nullopt;
    const QList<quint32> active = windowCardinals(c, x11Root(c), desktopAtoms(c).activeWindow, XCB_ATOM_WINDOW);
    if (active.isEmpty() || active.first() == XCB_WINDOW_NONE)
        return std::nullopt;
    const QList<quint32> pid = windowCardinals(c, active.first(), desktopAtoms(c).wmPid, XCB_ATOM_CARDINAL);
    if (pid.isEmpty() || pid.first() == 0)
        return std::nullopt;
    return qint64(pid.first());
}

QList<quint32> X11Desktop::clientList() {
    xcb_connection_t* c = x11Connection();
    return c ? windowCardinals(c, x11Root(c), desktopAtoms(c).clientList, XCB_ATOM_WINDOW) : QList<quint32>();
}

bool X11Desktop::windowsAreComposited() {
    xcb_connection_t* c = x11Connection();
    if (!c)
        return true;
    const xcb_atom_t selection = internDesktopAtom(c, "_NET_WM_CM_S0");
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool composited = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return composited;
}

bool X11Desktop::offersDirectRendering() {
    xcb_connection_t* c = x11Connection();
    if (!c)
        return true;
    // The questions go out together: one round trip.
    const char* const names[] = {"DRI3", "DRI2", "NV-GLX"};
    std::vector<xcb_query_extension_cookie_t> asked;
    for (const char* name : names)
        asked.push_back(xcb_query_extension(c, uint16_t(qstrlen(name)), name));
    bool offered = false;
    for (const xcb_query_extension_cookie_t& cookie : asked) {
        xcb_query_extension_reply_t* reply = xcb_query_extension_reply(c, cookie, nullptr);
        offered = offered || (reply && reply->present);
        std::free(reply);
    }
    return offered;
}

std::optional<QColor> X11Desktop::trayForeground() {
    xcb_connection_t* c = x11Connection();
    if (!c)
        return std::nullopt;
    const TrayAtoms& atoms = trayAtoms(c);
    if (atoms.selection == XCB_ATOM_NONE)
        return std::nullopt;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atoms.selection), nullptr);
    const xcb_window_t manager = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(owner);
    if (manager != m_trayManager) {
        // Hear of its colour changes and of its end.
        m_trayManager = manager;
        if (manager != XCB_WINDOW_NONE) {
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(c, manager, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(c);
        }
    }
    if (manager == XCB_WINDOW_NONE)
        return std::nullopt;
    // Foreground, error, warning and success, each as red, green and blue
    // of 16 bits.
    const QList<quint32> colors = windowCardinals(c, manager, atoms.colors, XCB_ATOM_CARDINAL);
    if (colors.size() < 3)
        return std::nullopt;
    const auto channel = [](quint32 value) { return int(std::min<quint32>(value, 0xFFFF) >> 8); };
    return QColor(channel(colors[0]), channel(colors[1]), channel(colors[2]));
}

bool X11Desktop::handleTrayEvent(const void* message) {
    xcb_connection_t* c = x11Connection();
    if (!c)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
        if (m_trayManager == 0 || notify->window != m_trayManager || notify->atom != trayAtoms(c).colors)
            return false;
        Q_EMIT trayColorsChanged();
        return true;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
        if (m_trayManager == 0 || destroyed->window != m_trayManager)
            return false;
        m_trayManager = 0;
        Q_EMIT trayColorsChanged();
        return true;
    }
    case XCB_CLIENT_MESSAGE: {
        // A new tray manager announces itself on the root window.
        const auto* announced = static_cast<const xcb_client_message_event_t*>(message);
        if (announced->window != x11Root(c) || announced->type != trayAtoms(c).manager || announced->format != 32
            || announced->data.data32[1] != trayAtoms(c).selection)
            return false;
        Q_EMIT trayColorsChanged();
        return true;
    }
    default:
        return false;
    }
}

std::optional<X11Desktop::Pointer> X11Desktop::queryPointer() {
    xcb_connection_t* c = x11Connection();
    if (!c)
        return std::nullopt;
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, x11Root(c)), nullptr);
    if (!reply)
        return std::nullopt;
    const Pointer pointer{QPoint(reply->root_x, reply->root_y), reply->mask};
    std::free(reply);
    return pointer;
}

} // namespace kestro
