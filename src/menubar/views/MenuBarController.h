#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QEvent;
class QIcon;
class QImage;
class QKeyEvent;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace kestro {

class ClaudeAttention;
class MenuBarPanelWindow;
class ProjectsLibrary;

// The host's place outside its window: a tray item whose glyph carries a
// dot while an agent waits, the panel that hangs under it, and the keeper
// of the home window (hiding it after a start at login, bringing it back).
// It also keeps the host's activation policy: "regular" while a home
// window is on screen, "accessory" (tray only) otherwise. A space app
// installs nothing. Main thread only.
class MenuBarController : public QObject {
    Q_OBJECT
    Q_PROPERTY(ActivationPolicy activationPolicy READ activationPolicy NOTIFY activationPolicyChanged)
    Q_PROPERTY(bool waiting READ isWaiting NOTIFY waitingChanged)
public:
    enum class ActivationPolicy { Regular, Accessory };
    Q_ENUM(ActivationPolicy)

    static constexpr int kPanelWidth = 320;
    static constexpr int kFirstPanelHeight = 400;
    // Below the item, and inside the screen's available area.
    static constexpr int kItemGap = 6;
    static constexpr int kScreenInset = 8;
    // No opening follows a close this soon.
    static constexpr std::chrono::milliseconds kReopenPause{250};
    // How long after a start at login a home window that appears is hidden.
    static constexpr std::chrono::milliseconds kHideOnLaunch{3000};
    // Wider than this, a visible window is a home window.
    static constexpr int kHomeWindowMinWidth = 400;

    // What the controller works with; the application's wiring fills it.
    struct Environment {
        bool isFolderApp = false;
        // The waiting agents, whose presence puts the dot on the glyph.
        ClaudeAttention* attention = nullptr;
        // Reloaded, with the presence, on each opening of the panel.
        ProjectsLibrary* library = nullptr;
        // What the desktop's reopen does when handleReopen() leaves it to
        // the caller: shows the main window, making it when needed.
        std::function<void()> showMainWindow;
        // Quits the application, asking first as quitting does.
        std::function<void()> quit;
        // Asks for a new project's name and creates it.
        std::function<void()> newProject;
        // Makes the panel's content inside `parent`; `onHeight` takes the
        // height the content wants, each time it changes.
        std::function<QWidget*(QWidget* parent, std::function<void(int)> onHeight)> makeContent;
        // Readies the content for an opening (empty search, no selection).
        std::function<void()> prepareForOpen;
        // A key typed in the panel, before the focused field sees it; true
        // when it was taken.
        std::function<bool(QKeyEvent&)> handleKey;
        // Told of the actions the content calls: close the panel, show home.
        std::function<void(std::function<void()> close, std::function<void()> showHome)> installActions;
        // Whether the desktop shows tray items; Qt's answer when empty.
        std::function<bool()> trayAvailable;
        // The clock of the reopen pause.
        std::function<std::chrono::steady_clock::time_point()> now;
    };

    // The process's controller; its environment comes from setSharedEnvironment.
    static MenuBarController& shared();
    static void setSharedEnvironment(std::function<Environment()> make);

    explicit MenuBarController(Environment environment, QObject* parent = nullptr);
    ~MenuBarController() override;

    // Whether the desktop started this run at login: the autostart entry sets
    // KESTRO_LAUNCHED_AT_LOGIN=1. The variable is read on the first call and
    // taken out of the environment then, so that shells and apps started
    // from this process do not inherit it; call this before any is started.
    static bool launchedAsLoginItem();

    // What opens the home window again when none is on screen: stored each
    // time the projects home is shown, empty until then.
    static std::function<void()> openWindow;

    // Once, in the host: the tray item, its menu, the attention watch and
    // the home-window watch; with `startHidden`, the host becomes tray only
    // and the window that launch opened is hidden.
    void install(bool startHidden);
    bool isInstalled() const { return m_tray != nullptr; }

    // Answers a request to reopen (a second start, the desktop's launcher,
    // the launch's reopen check). True leaves it to the caller, which shows
    // the main window as the desktop's reopen would: in a space app, and in
    // the host while no home window was hidden and none was ever opened.
    // Otherwise the host shows its home itself and answers false.
    bool handleReopen();
    // Shows the home window and brings it forward, opening it when needed.
    void showHome();

    // The tray item's click: opens the panel, or closes it when open. No
    // opening follows a close within kReopenPause.
    void togglePanel();
    void openPanel();
    void closePanel();
    bool isPanelOpen() const;
    MenuBarPanelWindow* panel() const { return m_panel.get(); }

    ActivationPolicy activationPolicy() const { return m_policy; }
    bool isWaiting() const { return m_waiting; }
    QSystemTrayIcon* trayIcon() const { return m_tray.get(); }
    QMenu* trayMenu() const { return m_menu.get(); }

    // The tray item's image: the 19 by 18 design (the mark; with a dot at
    // the top right, cut free by a clear ring, while an agent waits) in
    // `ink`, scaled into `size` device-independent pixels.
    static QImage statusImage(bool waiting, const QColor& ink, const QSize& size, qreal devicePixelRatio = 1);
    // The same at any size the tray asks for, in statusInk() of this
    // desktop; the item is drawn again when the tray's colours change.
    static QIcon statusIcon(bool waiting);
    // The glyph's ink, light (#F4F4F4) or dark (#1E1E1E), following the
    // panel rather than the application: the side of the foreground the
    // tray gives its own symbolic icons when it names one; else light on
    // GNOME (`desktops` is XDG_CURRENT_DESKTOP), whose top bar is dark in
    // both schemes; else the side of the desktop's scheme.
    static QColor statusInk(std::optional<QColor> trayForeground, const QString& desktops, bool darkScheme);
    // "Kestro", or "Kestro, Claude is waiting".
    static QString statusDescription(bool waiting);

    // Where the panel opens: its top left corner and whether it grows
    // upward from there (a tray at the bottom of the screen). Centred under
    // `item`, kItemGap below it, kept kScreenInset inside `available` on
    // both axes (the right-hand and the top limits winning). Without an item it hangs under `pointer`,
    // and without either at the top right of `available`.
    struct Placement {
        QPoint topLeft;
        bool growsUp = false;
    };
    static Placement place(std::optional<QRect> item, std::optional<QPoint> pointer, const QRect& available,
                           int height);

Q_SIGNALS:
    void activationPolicyChanged(ActivationPolicy policy);
    void waitingChanged(bool waiting);

protected:
    // The home-window watch: every top-level window's show, activation and
    // close. Home windows are made by the host's other parts without telling
    // the controller, so it filters the whole application to meet each one.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MenuBarPanelWindow* makePanel();
    void observeAttention();
    void setPolicy(ActivationPolicy policy);
    void hideLaunchWindow();
    // Visible, a plain window (not a popup, tool or dialog), wider than
    // kHomeWindowMinWidth.
    static bool isHomeWindow(const QWidget* window);
    static bool isHomeCandidate(const QWidget* window);
    void homeWindowClosing(QWidget* window);
    std::chrono::steady_clock::time_point now() const;

    Environment m_env;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<QMenu> m_menu;
    // Made on the first opening, kept for the life of the controller.
    std::unique_ptr<MenuBarPanelWindow> m_panel;
    std::optional<std::chrono::steady_clock::time_point> m_closedAt;
    QPointer<QWidget> m_hiddenHome;
    bool m_hideHomeOnAppear = false;
    bool m_waiting = false;
    ActivationPolicy m_policy = ActivationPolicy::Regular;
};

} // namespace kestro
