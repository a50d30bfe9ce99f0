#include "platform/X11Desktop.h"

#include "support/TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace kestro {
namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

// A tray manager of the test's own, on a connection of its own: it owns
// the tray selection, announces itself and sets the tray's colours.
struct StandInTray {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_window_t window = 0;

    StandInTray() {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t selection = atom(c, "_NET_SYSTEM_TRAY_S0");
        xcb_set_selection_owner(c, window, selection, XCB_CURRENT_TIME);
        xcb_client_message_event_t announce{};
        announce.response_type = XCB_CLIENT_MESSAGE;
        announce.format = 32;
        announce.window = screen->root;
        announce.type = atom(c, "MANAGER");
        announce.data.data32[0] = XCB_CURRENT_TIME;
        announce.data.data32[1] = selection;
        announce.data.data32[2] = window;
        xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&announce));
        xcb_flush(c);
    }
    ~StandInTray() { xcb_disconnect(c); }

    // Foreground, then the same for error, warning and success.
    void setForeground(quint16 red, quint16 green, quint16 blue) {
        quint32 colors[12];
        for (int i = 0; i < 12; i += 3) {
            colors[i] = red;
            colors[i + 1] = green;
            colors[i + 2] = blue;
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL, 32,
                            12, colors);
        xcb_flush(c);
    }
    void end() {
        xcb_destroy_window(c, window);
        xcb_flush(c);
    }
};

// The tray's own ink is read from its manager, and every change is told:
// a new manager, new colours, the manager's end.
TEST(X11Desktop, ReadsTheTraysColoursAndHearsOfTheirChanges) {
    X11Desktop* desktop = X11Desktop::instance();
    if (!desktop)
        GTEST_SKIP() << "needs the application on an X server";
    QSignalSpy changes(desktop, &X11Desktop::trayColorsChanged);
    (void)desktop->trayForeground();

    auto tray = std::make_unique<StandInTray>();
    ASSERT_NE(tray->c, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return !changes.isEmpty(); })) << "the announcement";
    EXPECT_EQ(desktop->trayForeground(), std::nullopt) << "no colours set yet";

    changes.clear();
    tray->setForeground(0xEEEE, 0xEEEE, 0xECEC);
    ASSERT_TRUE(test::waitFor([&] { return !changes.isEmpty(); }));
    EXPECT_EQ(desktop->trayForeground(), QColor(0xEE, 0xEE, 0xEC));

    changes.clear();
    tray->setForeground(0x2E2E, 0x3434, 0x3636);
    ASSERT_TRUE(test::waitFor([&] { return !changes.isEmpty(); }));
    EXPECT_EQ(desktop->trayForeground(), QColor(0x2E, 0x34, 0x36));

    changes.clear();
    tray->end();
    ASSERT_TRUE(test::waitFor([&] { return !changes.isEmpty(); }));
    EXPECT_EQ(desktop->trayForeground(), std::nullopt);
}

} // namespace
} // namespace kestro
