#pragma once

// ForeignGrab: another X client that holds a key, as a key daemon or a
// window manager would. It connects to the X server on its own, maps a
// small window of its own (so a window manager lists it), and grabs the
// key with the given modifiers on the root window, NumLock and CapsLock
// off only. release() closes its window and connection, and with them the
// grab.
#include <QtGlobal>

#include <xcb/xcb.h>

#include <cstdlib>

namespace kestro::test {

class ForeignGrab {
public:
    ForeignGrab(quint32 keysym, quint16 modifiers) {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 120, 80, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const char title[] = "key holder";
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            sizeof title - 1, title);
        xcb_map_window(m_connection, m_window);
        const xcb_keycode_t keycode = keycodeOf(keysym);
        if (!keycode)
            return;
        xcb_generic_error_t* error = xcb_request_check(
            m_connection, xcb_grab_key_checked(m_connection, 1, screen->root, modifiers, keycode, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
        m_holds = error == nullptr;
        std::free(error);
    }
    ~ForeignGrab() { release(); }
    ForeignGrab(const ForeignGrab&) = delete;
    ForeignGrab& operator=(const ForeignGrab&) = delete;

    bool holds() const { return m_holds; }
    // Maps the window again: a window manager that was still starting may
    // have dropped the first request.
    void remap() {
        if (!m_connection)
            return;
        xcb_unmap_window(m_connection, m_window);
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    quint32 window() const { return m_window; }

    void release() {
        if (!m_connection)
            return;
        xcb_destroy_window(m_connection, m_window);
        xcb_flush(m_connection);
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        m_holds = false;
    }

private:
    // The first keycode whose unshifted symbol is `keysym`; 0 for none.
    xcb_keycode_t keycodeOf(quint32 keysym) {
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
            m_connection,
            xcb_get_keyboard_mapping(m_connection, setup->min_keycode,
                                     uint8_t(setup->max_keycode - setup->min_keycode + 1)),
            nullptr);
        if (!mapping)
            return 0;
        xcb_keycode_t found = 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
        for (int code = 0; !found && code <= setup->max_keycode - setup->min_keycode; ++code)
            if (syms[code * mapping->keysyms_per_keycode] == keysym)
                found = xcb_keycode_t(setup->min_keycode + code);
        std::free(mapping);
        return found;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = 0;
    bool m_holds = false;
};

} // namespace kestro::test
