/*
 * Runs a held-key switching session on one thread: a toggle key builds the item list, fills the
 * model, takes extra keys and starts two timers, one polling the pointer and Super, one delaying
 * the panel. Keys, polling and panel clicks all move the model's selection, and a session ends
 * through finish(), either alone or by way of commit(), which then activates the selected item.
 * The toggle keys outlive sessions and follow the enabling setting, while the session keys exist
 * only between hotKeyPressed() and finish(). start() has to run before applyEnabled() has any
 * effect.
 */
#include "projects/ProjectSwitcher.h"

#include "platform/Defaults.h"
#include "platform/Log.h"
#include "spaces/SpaceStore.h"
#include "projects/SwitcherOrder.h"

namespace kestro {

KESTRO_LOGGING_CATEGORY(lcProjectSwitcher, "ProjectSwitcher")

namespace {

struct ToggleKey {
    quint32 modifiers;
    bool backwards;
    const char* name;
};

// Held together or not at all.
constexpr ToggleKey kToggleKeys[] = {
    {HotKeys::Super, false, ProjectSwitcher::kForwardName},
    {HotKeys::Super | HotKeys::Shift, true, ProjectSwitcher::kBackwardName},
};

// Kept inside a function so that it exists whenever it is first used, whether setPanelMaker() or
// shared() comes first.
std::function<std::unique_ptr<ProjectSwitcher::Panel>(SwitcherModel&)>& panelMaker() {
    static std::function<std::unique_ptr<ProjectSwitcher::Panel>(SwitcherModel&)> maker;
    return maker;
}

} // namespace

ProjectSwitcher& ProjectSwitcher::shared() {
    // Allocated once and never deleted, so its destructor does not run when the process exits.
    static ProjectSwitcher* switcher = [] {
        Environment environment = Environment::live();
        // Looks the maker up when a panel is wanted, not here, so one set after the first shared()
        // still counts. Without a maker the result is null and show() leaves the panel out.
        environment.makePanel = [](SwitcherModel& model) {
            return panelMaker() ? panelMaker()(model) : std::unique_ptr<Panel>();
        };
        return new ProjectSwitcher(std::move(environment));
    }();
    return *switcher;
}

void ProjectSwitcher::setPanelMaker(std::function<std::unique_ptr<Panel>(SwitcherModel&)> maker) {
    panelMaker() = std::move(maker);
}

ProjectSwitcher::ProjectSwitcher(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)) {
    m_poll.setInterval(kPollIntervalMs);
    m_poll.setTimerType(Qt::PreciseTimer);
    connect(&m_poll, &QTimer::timeout, this, &ProjectSwitcher::tick);
    m_pendingShow.setSingleShot(true);
    m_pendingShow.setInterval(kShowDelayMs);
    m_pendingShow.setTimerType(Qt::PreciseTimer);
    connect(&m_pendingShow, &QTimer::timeout, this, &ProjectSwitcher::show);
}

// The registered actions hold `this`, so both sets of keys have to be given back before the
// members go: finish() drops the session keys, the second call the toggle keys.
ProjectSwitcher::~ProjectSwitcher() {
    finish();
    dropKeys(m_toggleKeys);
}

void ProjectSwitcher::start() {
    if (m_env.isFolderApp || m_started)
        return;
    // Set ahead of the platform check, so that a second start() on another display does not log
    // again.
    m_started = true;
    if (m_env.platformName != u"xcb") {
        qCInfo(lcProjectSwitcher).noquote()
            << QStringLiteral("Global keys are unavailable on this display (%1): the project switcher is off")
                   .arg(m_env.platformName);
        return;
    }
    // Notes the app already in front, since observe only connects the news of later activations.
    if (m_env.frontmost)
        if (const std::optional<App> front = m_env.frontmost())
            noteActivation(*front);
    if (m_env.observe)
        m_env.observe(*this);
    applyEnabled();
}

bool ProjectSwitcher::isEnabled() const {
    if (!m_env.shared)
        return true;
    const QVariant value = m_env.shared->value(QString::fromLatin1(kEnabledKey));
    // Only a stored boolean counts: a missing value, or one of another type such as the text
    // "false", reads as enabled.
    return value.typeId() == QMetaType::Bool ? value.toBool() : true;
}

void ProjectSwitcher::applyEnabled() {
    if (!m_started || m_env.platformName != u"xcb")
        return;
    if (isEnabled()) {
        // A refused key waits for an application to quit: every write of
        // the settings does not try it again.
        if (!m_registrationFailed)
            registerToggleKeys();
        return;
    }
    if (m_isActive)
        finish();
    dropKeys(m_toggleKeys);
    // Forgets the refusal, so that switching the setting back on tries the keys afresh.
    m_registrationFailed = false;
}

// Does nothing while the keys are held, so applyEnabled() and appTerminated() may call it
// repeatedly without registering twice.
void ProjectSwitcher::registerToggleKeys() {
    if (!m_toggleKeys.isEmpty())
        return;
    bool failed = false;
    for (const ToggleKey& key : kToggleKeys) {
        const bool backwards = key.backwards;
        const HotKeys::Attempt attempt =
            m_env.registerKey(HotKeys::Key::Tab, key.modifiers, [this, backwards] { hotKeyPressed(backwards); });
        if (attempt.registration) {
            m_toggleKeys.append(*attempt.registration);
            continue;
        }
        qCWarning(lcProjectSwitcher, "Couldn't register %s (status %d): another app owns it; retrying when an app quits",
                  key.name, attempt.status);
        // The loop goes on after a refusal, so each refused key gets its own warning; whatever was
        // obtained is given back below.
        failed = true;
    }
    if (failed) {
        dropKeys(m_toggleKeys);
        m_registrationFailed = true;
        return;
    }
    m_registrationFailed = false;
}

void ProjectSwitcher::appTerminated() {
    if (!isEnabled())
        return;
    if (m_registrationFailed)
        registerToggleKeys();
}

void ProjectSwitcher::hotKeyPressed(bool backwards) {
    if (m_isActive) {
        // A repeated press steps the selection and brings the panel up at once, without waiting
        // out the rest of the delay.
        advance(backwards ? -1 : 1);
        show();
        return;
    }
    const QList<SwitcherItem> items = currentItems();
    if (items.isEmpty())
        return;
    // With a single item there is nothing to choose, so it is activated without a session, keys or
    // panel.
    if (items.size() == 1) {
        activate(items.first().id);
        return;
    }
    std::optional<QString> front;
    if (m_env.frontmost)
        if (const std::optional<App> app = m_env.frontmost())
            front = app->folder;
    m_model.setItems(items);
    // With items A, B, C: forwards starts at B (1) when A is in front, else at A (0); backwards
    // starts at C (2). A quick press therefore leaves the app in front instead of picking it
    // again.
    m_model.setSelected(backwards ? int(items.size()) - 1 : (front && *front == items.first().id ? 1 : 0));
    m_isActive = true;
    m_isShown = false;
    m_lastMouse.reset();
    // A button already held when the session starts is not a click; it has to be released first.
    m_mouseWasDown = m_env.pointer().leftDown;
    registerSessionKeys();
    refreshClaudes();
    m_poll.start();
    m_pendingShow.start();
    // Super may be up already, in which case this commits at once. It comes after both timers have
    // started, so that finish() can stop them.
    tick();
}

void ProjectSwitcher::registerSessionKeys() {
    const struct {
        quint32 keysym;
        std::function<void()> action;
    } keys[] = {
        {HotKeys::Key::Escape, [this] { if (m_isActive) finish(); }},
        {HotKeys::Key::Left, [this] { advance(-1); }},
        {HotKeys::Key::Right, [this] { advance(1); }},
        {HotKeys::Key::Return, [this] { commit(); }},
    };
    // Unlike the toggle keys, a refused key here is simply skipped: the session goes on with the
    // others, and releasing Super still ends it.
    for (const auto& key : keys) {
        const HotKeys::Attempt attempt = m_env.registerKey(key.keysym, HotKeys::Super, key.action);
        if (attempt.registration)
            m_sessionKeys.append(*attempt.registration);
    }
}

void ProjectSwitcher::dropKeys(QList<HotKeys::Registration>& keys) {
    for (const HotKeys::Registration& key : std::as_const(keys))
        if (m_env.unregisterKey)
            m_env.unregisterKey(key);
    keys.clear();
}

void ProjectSwitcher::advance(int step) {
    if (!m_isActive)
        return;
    const int n = int(m_model.items().size());
    // Adding n before the second remainder keeps a backward step from going negative: with n = 3,
    // from 0 by -1 gives -1, then 2; from 2 by 1 gives 0.
    m_model.setSelected(n == 0 ? 0 : ((m_model.selected() + step) % n + n) % n);
}

void ProjectSwitcher::tick() {
    if (!m_isActive)
        return;
    const Pointer pointer = m_env.pointer();
    // Checked before the panel's state, so that a release within the show delay switches without
    // the panel ever appearing.
    if (!pointer.modifierDown) {
        commit();
        return;
    }
    if (!m_isShown || !m_panel)
        return;
    const int n = int(m_model.items().size());
    std::optional<int> hover;
    if (QRectF(m_panelFrame).contains(pointer.position))
        hover = m_model.metrics().tileAt(pointer.position.x() - m_panelFrame.left(), n);
    // Only a pointer that has moved since the last poll selects. A panel opening under a resting
    // pointer thus leaves the selection made by the keys alone.
    if (m_lastMouse && hover && *m_lastMouse != pointer.position)
        m_model.setSelected(*hover);
    m_lastMouse = pointer.position;
    if (!pointer.leftDown) {
        m_mouseWasDown = false;
        return;
    }
    // Only a fresh press on a tile counts. A press that began elsewhere is remembered as held, so
    // dragging it onto a tile does not switch.
    if (m_mouseWasDown || !hover) {
        m_mouseWasDown = true;
        return;
    }
    m_mouseWasDown = true;
    m_model.setSelected(*hover);
    commit();
}

// Works beside the poll's own click check: whichever sees the press first commits, and the other
// then finds no active session.
void ProjectSwitcher::panelPressed(const QPointF& position) {
    if (!m_isActive || !m_isShown || !QRectF(m_panelFrame).contains(position))
        return;
    const std::optional<int> tile =
        m_model.metrics().tileAt(position.x() - m_panelFrame.left(), int(m_model.items().size()));
    if (!tile)
        return;
    m_mouseWasDown = true;
    m_model.setSelected(*tile);
    commit();
}

void ProjectSwitcher::show() {
    if (!m_isActive || m_isShown)
        return;
    // A second toggle press can get here before the timer fires.
    m_pendingShow.stop();
    const QList<Screen> screens = m_env.screens ? m_env.screens() : QList<Screen>();
    const QPointF mouse = m_env.pointer().position;
    const Screen* screen = nullptr;
    for (const Screen& s : screens)
        if (s.frame.contains(mouse)) {
            // Points into `screens`, which lives until the end of the function.
            screen = &s;
            break;
        }
    if (!screen && !screens.isEmpty())
        screen = &screens.first();
    if (!screen)
        return; // no panel this session; releasing Super still switches
    const int n = std::max(int(m_model.items().size()), 1);
    // The metrics come before the panel is made and before its size is read, since both the frame
    // below and the hit tests in tick() use them. The width is scaled to the screen's available
    // area.
    m_model.setMetrics(SwitcherMetrics::scaled(screen->visible.width(), n));
    if (!m_panel && m_env.makePanel)
        m_panel = m_env.makePanel(m_model);
    if (!m_panel)
        return;
    const QSizeF size = m_model.metrics().panelSize(n);
    const QPointF centre = screen->frame.center();
    // Centred on the full screen, not the available area: a 600 by 200 panel on a 1920 by 1080
    // screen at the origin starts at 660, 440. Fractions are rounded outwards to whole pixels.
    m_panelFrame = QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height())
                       .toAlignedRect();
    m_panel->showAt(m_panelFrame);
    m_isShown = true;
}

void ProjectSwitcher::commit() {
    if (!m_isActive)
        return;
    const int selected = m_model.selected();
    if (selected < 0 || selected >= m_model.items().size()) {
        finish();
        return;
    }
    const QString id = m_model.items()[selected].id;
    // The session ends before the switch, so its keys are released and the panel is told to hide
    // before another app is activated.
    finish();
    activate(id);
}

// Harmless without a session, as in the destructor: the timers are already stopped and the key
// list is empty. The panel is hidden but kept for the next session, and the model keeps its items.
void ProjectSwitcher::finish() {
    m_isActive = false;
    m_isShown = false;
    m_poll.stop();
    m_pendingShow.stop();
    dropKeys(m_sessionKeys);
    if (m_panel)
        m_panel->hide();
}

void ProjectSwitcher::activate(const QString& id) {
    if (id == QLatin1String(SwitcherItem::kHomeID)) {
        if (m_env.openHome)
            m_env.openHome();
        return;
    }
    const auto it = m_apps.constFind(id);
    // The app may have quit since currentItems() filled m_apps; then nothing is activated.
    if (it == m_apps.cend() || (m_env.isRunning && !m_env.isRunning(*it)))
        return;
    if (m_env.activate)
        m_env.activate(*it);
}

QStringList ProjectSwitcher::recents() const {
    if (!m_env.shared)
        return {};
    return Defaults::asStringList(m_env.shared->value(QString::fromLatin1(kRecentsKey))).value_or(QStringList());
}

QList<SwitcherItem> ProjectSwitcher::currentItems() {
    m_apps.clear();
    QStringList running;
    const QList<App> apps = m_env.runningApps ? m_env.runningApps() : QList<App>();
    for (const App& app : apps) {
        // Apps without a folder are left out, and of several with the same folder the first listed
        // wins, because the folder is both the item's id and the key in m_apps.
        if (!app.folder || m_apps.contains(*app.folder))
            continue;
        m_apps.insert(*app.folder, app);
        running.append(*app.folder);
    }
    std::optional<QString> front;
    if (m_env.frontmost)
        if (const std::optional<App> app = m_env.frontmost())
            front = app->folder;
    const QStringList order = SwitcherOrder::ordered(running, recents(), front);
    if (order.isEmpty())
        return {SwitcherItem::home()};
    const QSet<QString> waiting = m_env.waitingPaths ? m_env.waitingPaths() : QSet<QString>();
    QList<SwitcherItem> items;
    items.reserve(order.size());
    for (const QString& path : order) {
        SwitcherItem item;
        item.id = path;
        item.space = SpaceStore::load(path);
        item.name = item.space.displayName(path);
        item.waiting = waiting.contains(path);
        items.append(item);
    }
    return items;
}

void ProjectSwitcher::noteActivation(const App& app) {
    if (!app.folder || !m_env.shared)
        return;
    const QStringList list = recents();
    const QStringList updated = SwitcherOrder::noting(*app.folder, list);
    // Activating the app that already leads to the same list costs no write to the shared
    // settings.
    if (updated != list)
        warnIfFailed(lcProjectSwitcher, m_env.shared->setValue(QString::fromLatin1(kRecentsKey), updated),
                     "record the recent projects");
}

void ProjectSwitcher::appAnswered() {
    if (!m_isActive)
        return;
    const QList<SwitcherItem> items = currentItems();
    const QList<SwitcherItem>& shown = m_model.items();
    const auto sameIds = [](const QList<SwitcherItem>& a, const QList<SwitcherItem>& b) {
        return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                          [](const SwitcherItem& x, const SwitcherItem& y) { return x.id == y.id; });
    };
    // Even when the list is unchanged, currentItems() has already renewed the apps that activate()
    // looks up.
    if (sameIds(items, shown))
        return;
    const int selected = m_model.selected();
    // Copied out now, because `shown` refers to the model's own list, which setItems() replaces.
    const QString selectedID = selected >= 0 && selected < shown.size() ? shown[selected].id : QString();
    int index = -1;
    for (int i = 0; i < items.size() && index < 0; ++i)
        if (items[i].id == selectedID)
            index = i;
    m_model.setItems(items);
    // If the selected item is gone, the nearest valid position is taken: 2 of a list now two long
    // becomes 1. The upper bound is never negative, as currentItems() returns at least the home
    // item.
    m_model.setSelected(index >= 0 ? index : std::clamp(selected, 0, int(items.size()) - 1));
    refreshClaudes();
    if (m_isShown) {
        // show() returns early for a shown panel; clearing the flag makes it work out the metrics
        // and frame again for the new number of tiles, using the same panel.
        m_isShown = false;
        show();
    }
}

void ProjectSwitcher::refreshClaudes() {
    QStringList paths;
    for (const SwitcherItem& item : m_model.items())
        if (item.id != QLatin1String(SwitcherItem::kHomeID))
            paths.append(item.id);
    if (!m_env.scanClaudes)
        return;
    // The scan function and the paths are captured by value, so the work off the main thread
    // touches no member of the switcher.
    m_claudeScan.start([scan = m_env.scanClaudes, paths] { return scan(paths); },
                       [this](const QMap<QString, qint64>& counts) {
                           m_model.applyClaudes(counts);
                           Q_EMIT claudesRefreshed();
                       });
}

} // namespace kestro
