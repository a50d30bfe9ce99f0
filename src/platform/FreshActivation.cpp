#include "platform/FreshActivation.h"

#include "platform/X11Desktop.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace kestro::FreshActivation {

namespace {

// How long the activation waits for the server's note. A note that comes
// later (or never: the window was made anew) changes nothing; the first
// activation stands.
constexpr int kNoteTimeoutMs = 3000;

struct Pending {
    quint32 window = 0;
    std::function<void()> activate;
    QDeadlineTimer deadline;
};

std::vector<Pending>& pending() {
    static std::vector<Pending> list;
    return list;
}

xcb_atom_t timeAtom(xcb_connection_t* c) {
    static const xcb_atom_t atom = [c] {
        static constexpr char name[] = "_KESTRO_ACTIVATION_TIME";
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(sizeof name - 1), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }();
    return atom;
}

// Whether the keyboard focus is in `window` already: then the first
// activation took it, and raising the window again could put it back above
// what the user raised since.
bool hasFocus(xcb_connection_t* c, xcb_window_t window) {
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const bool focused = reply && reply->focus == window;
    std::free(reply);
    return focused;
}

// Hears the note of the empty property change. Qt takes the note's time as
// the application's own when it handles the note, after this filter: the
// activation runs from the event loop, once the note is through.
class NoteFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        xcb_connection_t* c = X11Desktop::connection();
        if (!c || notify->atom != timeAtom(c))
            return false;
        std::vector<Pending>& list = pending();
        for (auto it = list.begin(); it != list.end();) {
            if (it->window == notify->window) {
                if (!it->deadline.hasExpired() && !hasFocus(c, it->window))
                    QTimer::singleShot(0, QCoreApplication::instance(), std::move(it->activate));
                it = list.erase(it);
            } else {
                ++it;
            }
        }
        return false;
    }
};

} // namespace

void activateAgain(QWindow* window, std::function<void()> activate) {
    xcb_connection_t* c = X11Desktop::connection();
    const xcb_atom_t atom = c && window ? timeAtom(c) : xcb_atom_t(XCB_ATOM_NONE);
    if (atom == XCB_ATOM_NONE)
        return;
    static NoteFilter* filter = [] {
        auto* f = new NoteFilter;
        QCoreApplication::instance()->installNativeEventFilter(f);
        return f;
    }();
    Q_UNUSED(filter);

    const auto id = quint32(window->winId());
    std::vector<Pending>& list = pending();
    std::erase_if(list, [](const Pending& p) { return p.deadline.hasExpired(); });
    list.push_back({id, std::move(activate), QDeadlineTimer(kNoteTimeoutMs)});
    // Appending nothing changes no value, yet the server sends the note with
    // its current time.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, id, atom, XCB_ATOM_INTEGER, 32, 0, nullptr);
    xcb_flush(c);
}

} // namespace kestro::FreshActivation
