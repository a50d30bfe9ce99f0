#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPoint>

#include <optional>

struct xcb_connection_t;

namespace kestro {

// What the X server and its window manager tell about the desktop: the
// active window's process (_NET_ACTIVE_WINDOW and _NET_WM_PID), the
// managed windows (_NET_CLIENT_LIST), and the pointer with its buttons and
// the modifier state. Watches the root window's properties for changes.
// Exists only where the application runs on X11. Main thread only.
class X11Desktop : public QObject {
    Q_OBJECT
public:
    // The one instance; none without an X server.
    static X11Desktop* instance();

    // The application's connection to the X server and the root window of
    // its first screen; none where the application does not run on X11.
    static xcb_connection_t* connection();
    static quint32 rootWindow();

    struct Pointer {
        QPoint position; // device pixels on the root window
        quint16 mask = 0; // modifiers and buttons, as the core protocol has them
        bool leftDown() const { return mask & 0x100; }
    };

    // The process that owns the active window; none when no window is
    // active, the window manager keeps no _NET_ACTIVE_WINDOW, or the window
    // names no process.
    std::optional<qint64> activeWindowPid();
    // The windows the window manager lists, oldest first.
    QList<quint32> clientList();
    // Whether a compositing manager blends translucent windows with what
    // lies under them (it owns _NET_WM_CM_S0). True off X11, where the
    // platform blends on its own.
    static bool windowsAreComposited();
    // Whether the X server lets OpenGL draw on the graphics hardware: it
    // offers direct rendering (DRI3 or DRI2, or NVIDIA's own GLX). Without
    // it (Xvfb, most remote displays) OpenGL draws in software. Asked without
    // loading any OpenGL driver. True off X11.
    static bool offersDirectRendering();

    // One round trip for the pointer, its buttons and the modifiers.
    std::optional<Pointer> queryPointer();

    // The colour the system tray draws its own symbolic icons in: the first
    // of the _NET_SYSTEM_TRAY_COLORS that the tray's manager (the owner of
    // _NET_SYSTEM_TRAY_S0) sets. None without a tray manager or when it
    // sets none. From the first call on, trayColorsChanged tells of changes.
    std::optional<QColor> trayForeground();

Q_SIGNALS:
    // _NET_ACTIVE_WINDOW changed.
    void activeWindowChanged();
    // A window left the window manager's list: a client went away.
    void clientLeft();
    // The tray manager's colours changed, or a tray manager came or went.
    void trayColorsChanged();

private:
    X11Desktop();
    bool handlePropertyChange(quint32 atom);
    bool handleTrayEvent(const void* event);

    class Filter;
    friend class Filter;
    QList<quint32> m_clients;
    // The tray manager whose changes this client hears of; 0 for none yet.
    quint32 m_trayManager = 0;
};

} // namespace kestro
