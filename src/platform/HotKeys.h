#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

namespace kestro::HotKeys {

// Keys that reach this program whichever window has the keyboard. On X11
// each registration grabs its key on the root window; the grab's key presses
// run the registration's action on the main thread. Where no X server
// serves the application (Wayland, offscreen) every registration is
// refused. Main thread only.
//
//   auto attempt = HotKeys::registerKey(HotKeys::Key::Tab, HotKeys::Super, [] { ... });
//   if (!attempt.registration)
//       qWarning() << "taken, status" << attempt.status;
//   ...
//   HotKeys::unregister(*attempt.registration);

// Modifier masks of the X core protocol.
enum Modifier : quint32 {
    Shift = 0x01,
    Control = 0x04,
    Alt = 0x08, // Mod1
    Super = 0x40, // Mod4
};

// Keysyms of the keys the program grabs.
namespace Key {
inline constexpr quint32 Tab = 0xff09;
inline constexpr quint32 Return = 0xff0d;
inline constexpr quint32 Escape = 0xff1b;
inline constexpr quint32 Left = 0xff51;
inline constexpr quint32 Right = 0xff53;
} // namespace Key

// Statuses of a refused registration besides the X server's error codes
// (10, BadAccess: another client grabbed the key first).
inline constexpr int kUnavailable = -1; // no X server serves this application
inline constexpr int kNoKeycode = -2; // no key of the keyboard gives the keysym
inline constexpr int kBadAccess = 10;

struct Registration {
    quint32 id = 0;
    quint32 keysym = 0;
    quint32 modifiers = 0;
    bool operator==(const Registration&) const = default;
};

struct Attempt {
    std::optional<Registration> registration;
    // 0 on success, else why it was refused.
    int status = 0;
    // The id the attempt took: every attempt takes the next id, so an id is
    // never given out twice in a process, also after a refusal.
    quint32 id = 0;
};

// Whether keys can be grabbed here at all: the application runs on X11.
bool isAvailable();

// Grabs the key with these modifiers, in four variants (with and without
// NumLock and CapsLock), so the lock keys do not matter. Refused as a whole
// when any variant is refused.
Attempt registerKey(quint32 keysym, quint32 modifiers, std::function<void()> action);
// Lets the key go and forgets its action; a press already under way finds
// no action and does nothing.
void unregister(const Registration& registration);
// Runs the action registered under `id`, if any.
void fire(quint32 id);

} // namespace kestro::HotKeys
