#pragma once

#include <functional>

namespace kestro {

// The host's place outside its window: whether this run started at login,
// hiding the window at such a start, and bringing it back. The host has no
// status item yet, so a host started at login stays hidden until it is
// started again (a second start asks the running one to show itself).
class MenuBarController {
public:
    static MenuBarController& shared();

    // Whether the desktop started this run at login: the autostart entry sets
    // KESTRO_LAUNCHED_AT_LOGIN=1. The variable is read on the first call and
    // taken out of the environment then, so that shells and apps started
    // from this process do not inherit it; call this before any is started.
    static bool launchedAsLoginItem();

    // In the host, once: with `startHidden`, hides the window launch opened.
    void install(bool startHidden);
    // Answers a request to reopen (a second start of the application): the
    // host shows its window again and answers false; a space app leaves the
    // window to the application's own handling and answers true.
    bool handleReopen();
    // Shows the host's window and brings it forward, opening it when needed.
    void showHome();

    // What opens the home window again when none is on screen: stored each
    // time the projects home is shown, empty until then.
    static std::function<void()> openWindow;

private:
    MenuBarController() = default;
    bool m_installed = false;
};

} // namespace kestro
