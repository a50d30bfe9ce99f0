#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace kestro {

class Defaults;
class Workspace;
class Zoom;

// Starts the process-wide services in their order once the window exists,
// decides whether the host shows itself, and handles the zoom keys the View
// menu's items do not carry. The life-cycle moments (becoming active,
// quitting) are AppLifecycle's.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kReopenCheckDelay{500};
    static constexpr auto kPendingLaunchKey = "migrated.pendingLaunch";
    static constexpr int kMainWindowMinWidth = 400;

    // What launching works with; each step's service is handed in.
    struct Environment {
        bool isFolderApp = false;
        bool launchedAsLoginItem = false;
        // The application's own settings and the suite all instances share.
        Defaults* own = nullptr;
        Defaults* shared = nullptr;
        Zoom* zoom = nullptr;
        // Steps 3 to 9 and 11, in this order.
        std::function<void(bool startHidden)> installMenuBar;
        std::function<void()> startAttention;
        std::function<void()> startBrowserControl;
        std::function<void()> startUsage;
        std::function<void()> startSwitcher;
        std::function<void()> startWidgetSnapshot;
        std::function<void()> startUpdater;
        std::function<void()> showSpaceIcon;
        // Brings the application forward.
        std::function<void()> activate;
        // Whether a main window shows: a visible window (not a dialog) wider
        // than 400.
        std::function<bool()> mainWindowShows;
        // The answer a second start of the application gets.
        std::function<void()> reopen;
        // Runs work on the main thread after a delay (the clock).
        std::function<void(std::chrono::milliseconds, std::function<void()>)> after;
    };

    AppDelegate(Workspace& workspace, Environment environment, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Before the window: a setting other desktops read.
    void willFinishLaunching();
    // The launch sequence, once the window exists.
    void didFinishLaunching();

    // Handles Ctrl with "+" (from Shift or the keypad) and Ctrl with the
    // keypad's minus, while a folder is open; true when it zoomed.
    bool handleZoomKey(int key, Qt::KeyboardModifiers modifiers);

protected:
    // Filters the whole application: the zoom keys are met before any
    // widget (a terminal, a web page) could take them.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reopenCheck(bool startHidden);

    Workspace& m_workspace;
    Environment m_env;
    bool m_zoomKeysInstalled = false;
};

} // namespace kestro
