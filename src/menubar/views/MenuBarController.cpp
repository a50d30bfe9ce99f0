/*
 * Runs a tray icon, the panel it opens and the showing and hiding of the application's home
 * windows. install() has to come first, since openPanel() does nothing without a tray item. A tray
 * click goes through togglePanel() to openPanel(), which makes the panel when there is none,
 * places it with place() and shows it; hiding it records the time that the next click is checked
 * against. An application-wide event filter watches home windows and drives setPolicy(), while
 * m_hiddenHome carries a window from hideLaunchWindow() to showHome(). Work that belongs to the
 * rest of the application goes through the optional callbacks of Environment.
 */
#include "menubar/views/MenuBarController.h"

#include "attention/ClaudeAttention.h"
#include "kit/BringForward.h"
#include "menubar/views/MenuBarPanelWindow.h"
#include "platform/Appearance.h"
#include "platform/Log.h"
#include "platform/X11Desktop.h"
#include "projects/ProjectsLibrary.h"
#include "shared/KestroGlyph.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

// A function-local static is built on first use, so it is ready even for a caller that runs during
// static initialisation.
std::function<MenuBarController::Environment()>& sharedEnvironmentMaker() {
    static std::function<MenuBarController::Environment()> make;
    return make;
}

// The 19 by 18 design of the tray glyph.
constexpr QSizeF kStatusDesign(19, 18);

// The glyph's ink on this desktop's panel.
QColor currentStatusInk() {
    // With no X11 desktop there is no tray colour to ask for, and statusInk() goes by the
    // desktop's name and scheme.
    X11Desktop* desktop = X11Desktop::instance();
    return MenuBarController::statusInk(desktop ? desktop->trayForeground() : std::nullopt,
                                        qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
                                        Appearance::shared().systemIsDark());
}

// Draws the tray glyph at whatever size the tray asks for.
class MenuBarStatusGlyphEngine : public QIconEngine {
public:
    MenuBarStatusGlyphEngine(bool waiting, QColor ink) : m_waiting(waiting), m_ink(ink) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        // The device's ratio sets how many pixels are drawn: a 22-pixel rect at ratio 2 gets a
        // 44-pixel image and stays sharp.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1;
        painter->drawImage(rect, MenuBarController::statusImage(m_waiting, m_ink, rect.size(), ratio));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        return QPixmap::fromImage(MenuBarController::statusImage(m_waiting, m_ink, size));
    }
    QIconEngine* clone() const override { return new MenuBarStatusGlyphEngine(m_waiting, m_ink); }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64)};
    }
    QString key() const override { return QStringLiteral("KestroStatusGlyph"); }

private:
    bool m_waiting;
    QColor m_ink;
};

// Stands in for the panel's content until there is one.
QWidget* emptyPanelContent(QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("Kestro"), parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

std::function<void()> MenuBarController::openWindow;

MenuBarController& MenuBarController::shared() {
    // Built on the first call with the maker stored at that moment, so setSharedEnvironment() must
    // come earlier; a maker stored later has no effect here. The application object owns the
    // controller, so this must not be used once that object is gone.
    static MenuBarController* controller = [] {
        auto& make = sharedEnvironmentMaker();
        auto* made = new MenuBarController(make ? make() : Environment{});
        made->setParent(qApp);
        return made;
    }();
    return *controller;
}

void MenuBarController::setSharedEnvironment(std::function<Environment()> make) {
    sharedEnvironmentMaker() = std::move(make);
}

MenuBarController::MenuBarController(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)) {}

MenuBarController::~MenuBarController() {
    // The shared one goes with the application, after it is no longer the
    // instance.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    // The QPointer inside the callback is cleared only in ~QObject, after the members are
    // destroyed, so it would not stop a call made while m_panel goes; m_closedAt, declared later,
    // is gone by then.
    if (m_panel)
        m_panel->onHidden = nullptr;
}

bool MenuBarController::launchedAsLoginItem() {
    // The initialiser runs once, so later calls repeat the first answer although the variable has
    // been removed. Only the exact value 1 counts as a login start.
    static const bool atLogin = [] {
        const bool set = qgetenv("KESTRO_LAUNCHED_AT_LOGIN") == "1";
        qunsetenv("KESTRO_LAUNCHED_AT_LOGIN");
        return set;
    }();
    return atLogin;
}

std::chrono::steady_clock::time_point MenuBarController::now() const {
    return m_env.now ? m_env.now() : std::chrono::steady_clock::now();
}

// ---- installing -------------------------------------------------------------

void MenuBarController::install(bool startHidden) {
    // m_tray doubles as the installed flag, so a second call changes nothing and connects nothing
    // twice.
    if (m_tray || m_env.isFolderApp)
        return;
    m_tray = std::make_unique<QSystemTrayIcon>();
    m_tray->setIcon(statusIcon(false));
    m_tray->setToolTip(statusDescription(false));

    // Trays that show only an item's menu never send the click: the menu
    // holds what the panel's footer offers.
    m_menu = std::make_unique<QMenu>();
    m_menu->setTitle(QStringLiteral("Kestro"));
    connect(m_menu->addAction(QStringLiteral("Open Kestro")), &QAction::triggered, this, [this] { showHome(); });
    connect(m_menu->addAction(QStringLiteral("New Project…")), &QAction::triggered, this, [this] {
        closePanel();
        if (m_env.newProject)
            m_env.newProject();
    });
    m_menu->addSeparator();
    connect(m_menu->addAction(QStringLiteral("Quit Kestro")), &QAction::triggered, this, [this] {
        closePanel();
        if (m_env.quit)
            m_env.quit();
    });
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other activations, such as the request for the context menu, must not toggle the panel
        // as well.
        if (reason == QSystemTrayIcon::Trigger)
            togglePanel();
    });
    const bool available = m_env.trayAvailable ? m_env.trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
    // A missing tray is only logged. The item is shown all the same, and Qt adds it should a tray
    // turn up later.
    if (!available)
        qCInfo(lcMenuBar) << "the menu-bar extra is unavailable: the desktop shows no tray items; a second start "
                             "of Kestro shows its window";
    m_tray->show();

    if (m_env.installActions) {
        // The receiver may keep these callbacks longer than the controller lives; the QPointer
        // turns them into no-ops then.
        QPointer<MenuBarController> self(this);
        m_env.installActions(
            [self] {
                if (self)
                    self->closePanel();
            },
            [self] {
                if (self)
                    self->showHome();
            });
    }
    observeAttention();
    // An icon keeps the ink it was made with, so a change of colours needs a new icon, made for
    // the present waiting state.
    const auto repaint = [this] {
        if (m_tray)
            m_tray->setIcon(statusIcon(m_waiting));
    };
    connect(&Appearance::shared(), &Appearance::changed, this, repaint);
    if (X11Desktop* desktop = X11Desktop::instance())
        connect(desktop, &X11Desktop::trayColorsChanged, this, repaint);
    // Home windows are opened by others and not announced here: only the
    // application meets each as it shows, activates and closes.
    qApp->installEventFilter(this);
    // The panel's views go before the models they draw, which end with the
    // application.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (m_panel)
            m_panel->onHidden = nullptr;
        m_panel.reset();
    });

    // Two routes hide the launch window: the zero timer takes what is already on screen once the
    // event loop runs, and the flag lets eventFilter() catch a window that shows up within the
    // next 3 seconds. showHome() ends this early by clearing the flag.
    if (startHidden) {
        m_hideHomeOnAppear = true;
        setPolicy(ActivationPolicy::Accessory);
        QTimer::singleShot(0, this, [this] { hideLaunchWindow(); });
        QTimer::singleShot(kHideOnLaunch, this, [this] { m_hideHomeOnAppear = false; });
    }
}

void MenuBarController::observeAttention() {
    // Acts only when the list turns from empty to non-empty or back: going from one waiting agent
    // to five redraws nothing and sends no signal.
    const auto apply = [this] {
        const bool waiting = m_env.attention && !m_env.attention->items().isEmpty();
        if (waiting == m_waiting)
            return;
        m_waiting = waiting;
        if (m_tray) {
            m_tray->setIcon(statusIcon(waiting));
            m_tray->setToolTip(statusDescription(waiting));
        }
        Q_EMIT waitingChanged(waiting);
    };
    if (m_env.attention)
        connect(m_env.attention, &ClaudeAttention::itemsChanged, this, apply);
    // The signal tells of later changes only, so agents already waiting are picked up here.
    apply();
}

void MenuBarController::setPolicy(ActivationPolicy policy) {
    if (policy == m_policy)
        return;
    // Stored before the signal, so that a slot reading activationPolicy() gets the new value.
    m_policy = policy;
    Q_EMIT activationPolicyChanged(policy);
}

// ---- the status image -------------------------------------------------------

QString MenuBarController::statusDescription(bool waiting) {
    return waiting ? QStringLiteral("Kestro, Claude is waiting") : QStringLiteral("Kestro");
}

QImage MenuBarController::statusImage(bool waiting, const QColor& ink, const QSize& size, qreal devicePixelRatio) {
    // Rounded up so that a fractional ratio cuts nothing off: 22 by 22 at 1.25 is 27.5 and becomes
    // 28 pixels. With the ratio set on the image, the painter below works in device-independent
    // pixels.
    QImage image(QSize(int(std::ceil(size.width() * devicePixelRatio)), int(std::ceil(size.height() * devicePixelRatio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    // Leaves before a painter is opened on an image without pixels.
    if (size.isEmpty())
        return image;
    // Built once and shared by every size and ink. With winding fill, overlapping parts that run
    // the same way stay solid, where the odd-even rule would leave holes.
    static const QPainterPath glyph = [] {
        QPainterPath path = KestroGlyph().path(QRectF(0.5, 3, 18, 12.5));
        path.setFillRule(Qt::WindingFill);
        return path;
    }();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The design, scaled whole into the size and centred there.
    const qreal scale = std::min(size.width() / kStatusDesign.width(), size.height() / kStatusDesign.height());
    // A 22 by 22 icon gives a scale of 22 / 19, about 1.16: the design fills the width, is about
    // 20.8 high, and has about 0.6 clear above and below.
    painter.translate((size.width() - kStatusDesign.width() * scale) / 2,
                      (size.height() - kStatusDesign.height() * scale) / 2);
    painter.scale(scale, scale);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawPath(glyph);
    if (waiting) {
        // A clear ring sets the dot apart from the glyph under it.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        // Clear mode erases to transparency whatever the brush, so the tray's own background shows
        // in the ring. The 9-wide hole and the 6-wide dot share the centre (15, 3.5), which leaves
        // a gap of 1.5 around the dot.
        painter.drawEllipse(QRectF(10.5, -1, 9, 9));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawEllipse(QRectF(12, 0.5, 6, 6));
    }
    return image;
}

QColor MenuBarController::statusInk(std::optional<QColor> trayForeground, const QString& desktops, bool darkScheme) {
    // The sources are tried in order: the tray's own colour, the desktop's name, the scheme. The
    // name may be a colon-separated list such as ubuntu:GNOME, so its entries are compared one by
    // one.
    const QColor light(0xF4, 0xF4, 0xF4), dark(0x1E, 0x1E, 0x1E);
    // The tray's own ink for symbolic icons, as far as a mark can use it: a
    // colour too pale or too dark for one side takes the plain ink of that side.
    if (trayForeground && trayForeground->isValid())
        return trayForeground->lightnessF() >= 0.5 ? light : dark;
    // GNOME's top bar is dark whatever the scheme.
    if (desktops.split(u':').contains(QStringLiteral("GNOME"), Qt::CaseInsensitive))
        return light;
    return darkScheme ? light : dark;
}

QIcon MenuBarController::statusIcon(bool waiting) {
    // The QIcon takes ownership of the engine.
    return QIcon(new MenuBarStatusGlyphEngine(waiting, currentStatusInk()));
}

// ---- the panel --------------------------------------------------------------

MenuBarController::Placement MenuBarController::place(std::optional<QRect> item, std::optional<QPoint> pointer,
                                                      const QRect& available, int height) {
    const int minX = available.x() + kScreenInset;
    const int maxX = available.x() + available.width() - kPanelWidth - kScreenInset;
    // On an area 1920 wide from x 0 the limits are 8 and 1592, so an item centred at 1850 asks for
    // 1690 and gets 1592. The minimum is taken last, so the right-hand limit wins where the area
    // is too narrow for both; std::clamp requires limits in order.
    const auto across = [&](int middle) { return std::min(std::max(middle - kPanelWidth / 2, minX), maxX); };
    const double middleY = available.y() + available.height() / 2.0;
    // Under the item, or over it when the tray sits in the screen's lower half.
    // Down the screen likewise: a pointer or an item on a panel bar outside
    // `available` must not put the panel over the bar.
    const int minY = available.y() + kScreenInset;
    // For a panel taller than the area this limit would fall above minY. Raising it to minY keeps
    // the limits in order for std::clamp and the panel's top edge on screen.
    const int maxY = std::max(minY, available.y() + available.height() - height - kScreenInset);
    const auto hang = [&](int middleX, int top, int bottom) {
        Placement placement;
        // Example: the area runs from y 24 to 1080 and the item from 0 to 24. The item's middle,
        // 12, lies above 552, so the panel grows down; 24 + 6 = 30 is then clamped to 32.
        placement.growsUp = (top + bottom) / 2.0 > middleY;
        const int y = placement.growsUp ? top - kItemGap - height : bottom + kItemGap;
        placement.topLeft = QPoint(across(middleX), std::clamp(y, minY, maxY));
        return placement;
    };
    if (item && !item->isEmpty())
        return hang(item->x() + item->width() / 2, item->y(), item->y() + item->height());
    if (pointer)
        return hang(pointer->x(), pointer->y(), pointer->y());
    return Placement{QPoint(maxX, available.y() + kScreenInset), false};
}

bool MenuBarController::isPanelOpen() const { return m_panel && m_panel->isVisible(); }

void MenuBarController::togglePanel() {
    if (isPanelOpen()) {
        closePanel();
        return;
    }
    // Where the click itself has already made the panel hide, it is found closed here, and without
    // the pause the same click would open it again. Before the first hide m_closedAt is empty and
    // nothing is held back.
    if (!m_closedAt || now() - *m_closedAt > kReopenPause)
        openPanel();
}

MenuBarPanelWindow* MenuBarController::makePanel() {
    auto* panel = new MenuBarPanelWindow;
    panel->resize(kPanelWidth, kFirstPanelHeight);
    // Content such as MenuBarPanel reports its height while it is still being constructed, so the
    // panel has its first size, and this callback works, before setContent() is reached.
    QPointer<MenuBarPanelWindow> weak(panel);
    const auto onHeight = [weak](int height) {
        if (weak)
            weak->followHeight(height);
    };
    QWidget* content = m_env.makeContent ? m_env.makeContent(panel, onHeight) : nullptr;
    panel->setContent(content ? content : emptyPanelContent(panel));
    QPointer<MenuBarController> self(this);
    // With the controller gone or no handler set, the key counts as not taken.
    panel->onKey = [self](QKeyEvent& key) { return self && self->m_env.handleKey && self->m_env.handleKey(key); };
    panel->onHidden = [self] {
        if (!self)
            return;
        // Recorded here rather than in closePanel(), so that a hide which does not come through
        // closePanel() starts the pause too.
        self->m_closedAt = self->now();
    };
    return panel;
}

void MenuBarController::openPanel() {
    if (!m_tray)
        return;
    if (!m_panel)
        m_panel.reset(makePanel());
    // Comes before the panel's height is read for place(), so that a new height it brings about
    // can be counted.
    if (m_env.prepareForOpen)
        m_env.prepareForOpen();
    // Trays that speak over the bus give no geometry: the panel opens at
    // the pointer, or at the top right where its place is unknown.
    const QRect item = m_tray->geometry();
    std::optional<QPoint> pointer;
    // Wayland gives a client no global pointer position. The pointer stays empty there, and
    // place() falls back to the top right when the item has no geometry either.
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        pointer = QCursor::pos();
    // With neither item nor pointer, (0, 0) serves only to pick a screen; place() is still told
    // that the pointer is unknown.
    const QPoint near = item.isEmpty() ? pointer.value_or(QPoint()) : item.center();
    const QScreen* screen = QGuiApplication::screenAt(near);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const Placement placement =
        place(item.isEmpty() ? std::nullopt : std::optional<QRect>(item), pointer, available, m_panel->height());
    // Anchored before it is shown, so that it does not first appear somewhere else.
    m_panel->anchor(placement.topLeft, kPanelWidth, placement.growsUp);
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    if (m_env.library) {
        m_env.library->reload();
        m_env.library->refreshPresence();
    }
}

void MenuBarController::closePanel() {
    if (isPanelOpen())
        m_panel->hide();
}

// ---- the home window --------------------------------------------------------

bool MenuBarController::isHomeCandidate(const QWidget* window) {
    // Visibility is left out so that eventFilter() can use this test on a window that is closing.
    // A width of exactly 400 is not enough.
    return window && window->isWindow() && window->windowType() == Qt::Window
        && window->width() > kHomeWindowMinWidth;
}

bool MenuBarController::isHomeWindow(const QWidget* window) { return isHomeCandidate(window) && window->isVisible(); }

bool MenuBarController::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The filter meets the events of every object in the application, so the cheap type test comes
    // first. Each path returns false: it watches and holds back no event.
    if (type != QEvent::Show && type != QEvent::WindowActivate && type != QEvent::Close)
        return false;
    auto* window = qobject_cast<QWidget*>(watched);
    if (!window || !window->isWindow())
        return false;
    if (type == QEvent::Close) {
        if (isHomeCandidate(window))
            homeWindowClosing(window);
        return false;
    }
    if (!isHomeWindow(window))
        return false;
    // Hiding waits a turn, so that the window is not hidden in the middle of its own Show event.
    if (m_hideHomeOnAppear)
        QTimer::singleShot(0, this, [this] { hideLaunchWindow(); });
    else
        setPolicy(ActivationPolicy::Regular);
    return false;
}

void MenuBarController::homeWindowClosing(QWidget*) {
    // A turn later the window is gone (or its close was refused).
    QTimer::singleShot(0, this, [this] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        // Another home window on screen keeps the policy at Regular, and so does the window itself
        // when its close was refused.
        if (std::none_of(windows.begin(), windows.end(), isHomeWindow))
            setPolicy(ActivationPolicy::Accessory);
    });
}

void MenuBarController::hideLaunchWindow() {
    // A timer set earlier may fire after showHome() has cleared the flag; the window must then
    // stay.
    if (!m_hideHomeOnAppear)
        return;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (isHomeWindow(window)) {
            window->hide();
            // A QPointer, so a window deleted while hidden is forgotten and showHome() goes on to
            // its other choices.
            m_hiddenHome = window;
        }
    }
}

void MenuBarController::showHome() {
    // Cleared before anything is shown, or a pending timer or the window's own Show event would
    // hide it again.
    m_hideHomeOnAppear = false;
    setPolicy(ActivationPolicy::Regular);
    const auto bringForward = [](QWidget* window) {
        // Drops only the minimised bit, so a maximised window comes back maximised.
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        // A reopen comes from another program.
        kestro::bringForward(window);
    };
    // Tried in order: the window hidden at launch, a home window on screen, the stored opener, and
    // last the main window from the environment.
    if (QWidget* hidden = m_hiddenHome.data()) {
        m_hiddenHome.clear();
        bringForward(hidden);
        return;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (isHomeWindow(window)) {
            bringForward(window);
            return;
        }
    }
    if (openWindow) {
        openWindow();
        return;
    }
    // As the desktop's reopen would: handleReopen() leaves it to us.
    QTimer::singleShot(0, this, [this] {
        // With nothing hidden and no opener, handleReopen() answers true without calling
        // showHome(), so the two cannot call each other endlessly. If an opener was stored in the
        // meantime, it is used instead.
        if (handleReopen() && m_env.showMainWindow)
            m_env.showMainWindow();
    });
}

bool MenuBarController::handleReopen() {
    if (m_env.isFolderApp)
        return true;
    // There is nothing to bring back here, so the policy turns Regular ahead of the window the
    // caller is to show.
    if (!m_hiddenHome && !openWindow) {
        setPolicy(ActivationPolicy::Regular);
        return true;
    }
    showHome();
    return false;
}

} // namespace kestro
