#include "platform/HotKeys.h"

#include "platform/X11Desktop.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QHash>
#include <QList>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace kestro::HotKeys {

namespace {

constexpr quint32 kNumLockKeysym = 0xff7f;

struct Grab {
    xcb_keycode_t keycode = 0;
    quint16 modifiers = 0;
};

struct Entry {
    std::function<void()> action;
    QList<xcb_keycode_t> keycodes;
    quint16 modifiers = 0;
};

struct State {
    QHash<quint32, Entry> actions;
    bool handlerInstalled = false;
    quint32 nextID = 1;
};

State& state() {
    static State s;
    return s;
}

xcb_connection_t* connection() { return X11Desktop::connection(); }

xcb_window_t rootWindow(xcb_connection_t*) { return X11Desktop::rootWindow(); }

// The keycodes whose unshifted symbol is `keysym`.
QList<xcb_keycode_t> keycodesFor(xcb_connection_t* c, quint32 keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    QList<xcb_keycode_t> found;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, xcb_keycode_t(first), uint8_t(count)), nullptr);
    if (!reply)
        return found;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int perCode = reply->keysyms_per_keycode;
    const int total = xcb_get_keyboard_mapping_keysyms_length(reply);
    for (int code = 0; perCode > 0 && (code + 1) * perCode <= total; ++code)
        if (syms[code * perCode] == keysym)
            found.append(xcb_keycode_t(first + code));
    std::free(reply);
    return found;
}

// The modifier mask that NumLock sets (Mod2 on almost every keyboard).
quint16 numLockMask(xcb_connection_t* c) {
    const QList<xcb_keycode_t> numLock = keycodesFor(c, kNumLockKeysym);
    xcb_get_modifier_mapping_reply_t* reply =
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
    quint16 mask = XCB_MOD_MASK_2;
    if (!reply)
        return mask;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int i = 0; i < perModifier; ++i)
            if (codes[modifier * perModifier + i] && numLock.contains(codes[modifier * perModifier + i]))
                mask = quint16(1u << modifier);
    std::free(reply);
    return mask;
}

QList<quint16> lockVariants(quint16 modifiers, quint16 numLock) {
    return {modifiers, quint16(modifiers | numLock), quint16(modifiers | XCB_MOD_MASK_LOCK),
            quint16(modifiers | numLock | XCB_MOD_MASK_LOCK)};
}

void ungrab(xcb_connection_t* c, const QList<Grab>& grabs) {
    const xcb_window_t root = rootWindow(c);
    for (const Grab& g : grabs)
        xcb_ungrab_key(c, g.keycode, root, g.modifiers);
    xcb_flush(c);
}

// Turns key presses of our grabs into fire(id); every other event goes on.
class KeyFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
            return false;
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
        xcb_connection_t* c = connection();
        if (!c || press->event != rootWindow(c))
            return false;
        // The core modifiers without the lock keys; the keyboard group
        // lives in the bits above them.
        const quint16 pressed = press->state & 0xff & ~(XCB_MOD_MASK_LOCK | numLock(c));
        for (auto it = state().actions.cbegin(); it != state().actions.cend(); ++it)
            if (it->modifiers == pressed && it->keycodes.contains(press->detail)) {
                const quint32 id = it.key();
                fire(id);
                return true;
            }
        return false;
    }

private:
    quint16 numLock(xcb_connection_t* c) {
        if (!m_numLock)
            m_numLock = numLockMask(c);
        return m_numLock;
    }
    quint16 m_numLock = 0;
};

void installHandler() {
    State& s = state();
    if (s.handlerInstalled || !QCoreApplication::instance())
        return;
    s.handlerInstalled = true;
    // Lives as long as the application object, which owns the dispatch.
    static KeyFilter filter;
    QCoreApplication::instance()->installNativeEventFilter(&filter);
}

} // namespace

bool isAvailable() { return connection() != nullptr; }

Attempt registerKey(quint32 keysym, quint32 modifiers, std::function<void()> action) {
    State& s = state();
    Attempt attempt;
    attempt.id = s.nextID++;
    xcb_connection_t* c = connection();
    if (!c) {
        attempt.status = kUnavailable;
        return attempt;
    }
    installHandler();
    const QList<xcb_keycode_t> keycodes = keycodesFor(c, keysym);
    if (keycodes.isEmpty()) {
        attempt.status = kNoKeycode;
        return attempt;
    }
    const xcb_window_t root = rootWindow(c);
    const quint16 mods = quint16(modifiers & 0xff);
    QList<Grab> made;
    for (xcb_keycode_t keycode : keycodes)
        for (quint16 variant : lockVariants(mods, numLockMask(c))) {
            if (made.size() && std::any_of(made.cbegin(), made.cend(), [&](const Grab& g) {
                    return g.keycode == keycode && g.modifiers == variant;
                }))
                continue; // NumLock on Lock's own bit: two variants coincide
            const xcb_void_cookie_t cookie = xcb_grab_key_checked(c, 1, root, variant, keycode,
                                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
                attempt.status = error->error_code;
                std::free(error);
                ungrab(c, made);
                return attempt;
            }
            made.append({keycode, variant});
        }
    s.actions.insert(attempt.id, Entry{std::move(action), keycodes, mods});
    attempt.registration = Registration{attempt.id, keysym, modifiers};
    return attempt;
}

void unregister(const Registration& registration) {
    State& s = state();
    const auto it = s.actions.constFind(registration.id);
    if (it == s.actions.cend())
        return;
    if (xcb_connection_t* c = connection()) {
        QList<Grab> grabs;
        for (xcb_keycode_t keycode : it->keycodes)
            for (quint16 variant : lockVariants(it->modifiers, numLockMask(c)))
                grabs.append({keycode, variant});
        ungrab(c, grabs);
    }
    s.actions.remove(registration.id);
}

void fire(quint32 id) {
    const auto it = state().actions.constFind(id);
    if (it == state().actions.cend())
        return;
    // The action may unregister keys, this one included.
    const std::function<void()> action = it->action;
    if (action)
        action();
}

} // namespace kestro::HotKeys
