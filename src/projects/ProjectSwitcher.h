#pragma once

#include "platform/HotKeys.h"
#include "platform/LatestResult.h"
#include "projects/SwitcherModel.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace kestro {

class Defaults;

// The host's project switcher: Super+Tab, held, steps through the running
// project apps in a row of tiles; releasing Super switches to the selected
// one, and Super+Shift+Tab steps backwards. A quick Super+Tab switches
// before the panel shows. While a session runs Super+Escape cancels,
// Super+Left and Super+Right step, and Super+Return switches; the pointer
// selects a tile by moving over it and switches with a click.
//
// The keys are global (HotKeys), so the panel never takes the keyboard or
// activates the host; Super's release, the pointer and its buttons are
// polled 120 times a second while a session runs. Only the host runs it,
// and only on X11. Everything it needs of the desktop comes through its
// Environment, so a test acts out keys, pointer, applications and panel.
// Main thread only.
class ProjectSwitcher : public QObject {
    Q_OBJECT
public:
    // A running project app.
    struct App {
        // Its bus name; how the app is reached.
        QString handle;
        // Its project folder (standardized), when it says.
        std::optional<QString> folder;
        qint64 pid = 0;
        bool operator==(const App&) const = default;
    };

    // The pointer, its buttons and the modifier state, read at once.
    struct Pointer {
        QPointF position; // device-independent pixels on the virtual desktop
        bool leftDown = false;
        bool modifierDown = false; // Super
    };

    struct Screen {
        QRectF frame;
        QRectF visible;
    };

    // The floating window that shows the model: on top of everything, never
    // focused, never activating the host.
    class Panel {
    public:
        virtual ~Panel() = default;
        virtual void showAt(const QRect& frame) = 0;
        virtual void hide() = 0;
    };

    struct Environment {
        bool isFolderApp = false;
        // The Qt platform: global keys exist on "xcb" only.
        QString platformName;
        std::function<HotKeys::Attempt(quint32 keysym, quint32 modifiers, std::function<void()> action)>
            registerKey;
        std::function<void(const HotKeys::Registration&)> unregisterKey;
        // The running project apps, in the order the desktop lists them.
        std::function<QList<App>()> runningApps;
        // The project app whose window is active; none for any other.
        std::function<std::optional<App>()> frontmost;
        std::function<bool(const App&)> isRunning;
        std::function<void(const App&)> activate;
        std::function<void()> openHome;
        std::function<Pointer()> pointer;
        // The main screen first.
        std::function<QList<Screen>()> screens;
        std::function<std::unique_ptr<Panel>(SwitcherModel& model)> makePanel;
        // The project folders with a Claude waiting for the user.
        std::function<QSet<QString>()> waitingPaths;
        // Counts the Claude processes of each folder; blocks, so it runs on
        // a worker thread.
        std::function<QMap<QString, qint64>(const QStringList& folders)> scanClaudes;
        // Connects the desktop's news to the switcher: activations to
        // noteActivation, quits to appTerminated, changes of the enabling
        // setting to applyEnabled.
        std::function<void(ProjectSwitcher& switcher)> observe;
        // The shared settings: "projectSwitcherEnabled", "switcherRecents".
        Defaults* shared = nullptr;

        // This desktop's: hot keys, the session bus's project apps, X11's
        // active window and pointer, the attention tracker and the presence
        // scanner. makePanel is left to the application.
        static Environment live();
    };

    // The process's switcher on the live environment; the application
    // gives it its panel before the first start().
    static ProjectSwitcher& shared();
    static void setPanelMaker(std::function<std::unique_ptr<Panel>(SwitcherModel&)> maker);

    explicit ProjectSwitcher(Environment environment, QObject* parent = nullptr);
    ~ProjectSwitcher() override;

    // In the host, once: observes the desktop and registers the keys when
    // enabled. Does nothing in a project app, and only logs where the
    // display has no global keys.
    void start();

    static constexpr char kEnabledKey[] = "projectSwitcherEnabled";
    static constexpr char kRecentsKey[] = "switcherRecents";
    static constexpr int kPollIntervalMs = 8; // 1/120 s, rounded down
    static constexpr int kShowDelayMs = 120;

    // "projectSwitcherEnabled", true unless it holds false.
    bool isEnabled() const;
    // Registers or drops the toggle keys to match isEnabled().
    void applyEnabled();
    // Both toggle keys, or neither.
    void registerToggleKeys();
    // An application quit: retries a refused registration.
    void appTerminated();
    // The toggle keys' action: starts a session or steps it.
    void hotKeyPressed(bool backwards);
    void advance(int step);
    // Ends the session and switches to the selected item.
    void commit();
    // Ends the session without switching.
    void finish();
    // The poll: Super's release, hover and click.
    void tick();
    // A press of the left button that the panel itself received, at a
    // point on the desktop: switches to the tile there, if any. A click
    // quicker than the poll still counts.
    void panelPressed(const QPointF& position);
    // Shows the panel, once per session.
    void show();
    void activate(const QString& id);

    // The items for a new session, in switcher order; never empty (the
    // home item when no project app runs). Rebuilds the apps behind them.
    QList<SwitcherItem> currentItems();
    // Records a project app's activation in the recents, writing only
    // when the list changes.
    void noteActivation(const App& app);
    // A project app has said its folder: a session under way lists it now,
    // keeping the selected item and resizing the shown panel.
    void appAnswered();
    // Counts the Claudes of the model's items off the main thread.
    void refreshClaudes();

    SwitcherModel& model() { return m_model; }
    bool isActive() const { return m_isActive; }
    bool isShown() const { return m_isShown; }
    bool registrationFailed() const { return m_registrationFailed; }
    int toggleKeyCount() const { return int(m_toggleKeys.size()); }
    int sessionKeyCount() const { return int(m_sessionKeys.size()); }
    bool isPolling() const { return m_poll.isActive(); }
    bool showPending() const { return m_pendingShow.isActive(); }
    // The panel's frame at its last show.
    QRect panelFrame() const { return m_panelFrame; }

    // The names of the keys in the log.
    static constexpr char kForwardName[] = "Super+Tab";
    static constexpr char kBackwardName[] = "Super+Shift+Tab";

Q_SIGNALS:
    // The Claude counts of a refresh have been applied.
    void claudesRefreshed();

private:
    void registerSessionKeys();
    void dropKeys(QList<HotKeys::Registration>& keys);
    QStringList recents() const;

    Environment m_env;
    SwitcherModel m_model;
    std::unique_ptr<Panel> m_panel;
    QHash<QString, App> m_apps;
    QList<HotKeys::Registration> m_toggleKeys;
    QList<HotKeys::Registration> m_sessionKeys;
    bool m_registrationFailed = false;
    bool m_started = false;
    bool m_isActive = false;
    bool m_isShown = false;
    QTimer m_poll;
    QTimer m_pendingShow;
    // The count of Claude processes per project, off the main thread.
    LatestResult m_claudeScan;
    std::optional<QPointF> m_lastMouse;
    bool m_mouseWasDown = false;
    QRect m_panelFrame;
};

} // namespace kestro
