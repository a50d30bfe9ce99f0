#include "platform/FreshActivation.h"

#include "platform/X11Desktop.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace kestro::FreshActivation {

namespace {

// How long the activation waits for the server's note before it goes ahead
// with the time the application has.
constexpr int kNoteTimeoutMs = 2000;

struct Pending {
    quint32 window = 0;
    std::shared_ptr<std::function<void()>> activate;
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

// Runs an activation once, whichever of the note and the time-out comes first.
void run(const std::shared_ptr<std::function<void()>>& activate) {
    if (!*activate)
        return;
    const std::function<void()> work = std::exchange(*activate, nullptr);
    work();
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
                QTimer::singleShot(0, QCoreApplication::instance(), [activate = it->activate] { run(activate); });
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
    auto shared = std::make_shared<std::function<void()>>(std::move(activate));
    pending().push_back({id, shared});
    // Appending nothing changes no value, yet the server sends the note with
    // its current time.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, id, atom, XCB_ATOM_INTEGER, 32, 0, nullptr);
    xcb_flush(c);
    QTimer::singleShot(kNoteTimeoutMs, QCoreApplication::instance(), [shared] {
        std::erase_if(pending(), [&](const Pending& p) { return p.activate == shared; });
        run(shared);
    });
}

} // namespace kestro::FreshActivation
