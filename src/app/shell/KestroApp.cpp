#include "app/shell/KestroApp.h"

#include "app/AppLifecycle.h"
#include "app/OpenRequests.h"
#include "app/Updater.h"
#include "app/WidgetSnapshot.h"
#include "app/shell/AboutBox.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AttentionWiring.h"
#include "app/shell/KestroCommands.h"
#include "app/shell/LinkQuestions.h"
#include "app/shell/LiveServices.h"
#include "app/shell/MenuBarWiring.h"
#include "app/shell/MainWindow.h"
#include "app/shell/RootView.h"
#include "kit/WindowAppearance.h"
#include "app/shell/ShellViews.h"
#include "app/shell/WindowIcon.h"
#include "app/Workspace.h"
#include "app/WorkspaceBrowserHost.h"
#include "app/ProcessLimits.h"
#include "attention/ClaudeUsage.h"
#include "projects/ProjectsLibrary.h"
#include "browser/BrowserBridge.h"
#include "browser/BrowserControl.h"
#include "files/views/CodeEditor.h"
#include "platform/Background.h"
#include "platform/Bundle.h"
#include "platform/Bus.h"
#include "platform/Defaults.h"
#include "platform/FirstFrameGate.h"
#include "platform/GroupProcess.h"
#include "platform/InstanceLock.h"
#include "platform/InstanceService.h"
#include "platform/LinkToken.h"
#include "platform/Log.h"
#include "platform/Opener.h"
#include "platform/PathText.h"
#include "spaces/SpaceApps.h"
#include "spaces/SpaceStore.h"
#include "kit/Zoom.h"
#include "menubar/views/MenuBarController.h"
#include "platform/Reveal.h"
#include "platform/SharedDefaults.h"
#include "platform/SharedGLContext.h"
#include "projects/ProjectSwitcher.h"
#include "projects/views/SwitcherPanel.h"
#include "vt/PseudoTerminal.h"

#include <QApplication>
#include <QMessageBox>
#include <QDir>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <utility>
#include <vector>

namespace kestro::KestroApp {

namespace {

// A request to reopen (a second start, the desktop's launcher, the
// launch's check): what the controller leaves to its caller is what the
// desktop's reopen does, showing the main window.
void reopen() {
    if (MenuBarController::shared().handleReopen())
        MainWindow::showMain();
}

// Work the window does not show waits until its first frame is on screen;
// without a window it runs at once.
void afterWindowShows(std::function<void()> work) {
    if (MainWindow* window = MainWindow::current())
        window->afterFirstFrame(std::move(work));
    else
        work();
}

AppDelegate::Environment delegateEnvironment(Workspace& workspace, bool atLogin) {
    AppDelegate::Environment e;
    e.isFolderApp = SpaceApps::isFolderApp();
    e.launchedAsLoginItem = atLogin;
    e.own = &Defaults::standard();
    e.shared = &Shared::defaults();
    e.zoom = &Zoom::shared();
    // The tray item, the switcher's keys and the widget's snapshot are no
    // part of the window: they follow its first frame.
    e.installMenuBar = [](bool startHidden) {
        afterWindowShows([startHidden] { MenuBarController::shared().install(startHidden); });
    };
    // Every instance tracks the waiting agents and answers reveals of its panes.
    e.startAttention = [&workspace] { AttentionWiring::start(workspace); };
    // A space app serves the browser tools to the project's agents.
    e.startBrowserControl = [&workspace] {
        BrowserControl::start(*new WorkspaceBrowserHost(workspace, &workspace));
    };
    // Plan usage is read from the start, in the host and in every space app;
    // the first reading runs on a worker and lands on a later turn of the
    // event loop, so it begins once the window's first frame is on screen.
    e.startUsage = [] { afterWindowShows([] { ClaudeUsage::shared().start(); }); };
    // The host's project switcher; a space app leaves it off.
    e.startSwitcher = [] {
        afterWindowShows([] {
            ProjectSwitcher::setPanelMaker([](SwitcherModel& model) {
                auto panel = std::make_unique<SwitcherPanel>(model);
                panel->setPressHandler([](const QPointF& at) { ProjectSwitcher::shared().panelPressed(at); });
                return panel;
            });
            ProjectSwitcher::shared().start();
        });
    };
    // Only the host writes the widget's snapshot.
    e.startWidgetSnapshot = [] {
        if (SpaceApps::isFolderApp())
            return;
        afterWindowShows([] {
            static auto* writer = new WidgetSnapshot(
                WidgetSnapshot::liveEnvironment(liveProjectsLibrary(), ClaudeAttention::shared()), qApp);
            writer->start();
        });
    };
    // A host that was replaced by a new build brings the space apps' copies
    // of its executable up to date.
    e.startUpdater = [] { Updater::start(); };
    // Drawing the icon takes a good part of a frame's budget many times
    // over: it waits until the window shows.
    e.showSpaceIcon = [&workspace] {
        afterWindowShows([&workspace] {
            if (const auto folder = SpaceApps::folder())
                setSpaceWindowIcon(workspace.space(), workspace.space().displayName(*folder));
        });
    };
    e.activate = [] {
        if (MainWindow* window = MainWindow::current()) {
            window->raise();
            window->activateWindow();
        }
    };
    e.mainWindowShows = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() == Qt::Window && w->width() > AppDelegate::kMainWindowMinWidth)
                return true;
        return false;
    };
    e.reopen = reopen;
    e.after = [](std::chrono::milliseconds delay, std::function<void()> work) {
        QTimer::singleShot(delay, QCoreApplication::instance(), std::move(work));
    };
    return e;
}

// Makes the menus once the window's first frame is on screen: Qt's menu bar
// reads its first image as it is made, which that frame can do without. A
// key pressed in the window before then makes them at once, before any view
// or shortcut sees it, so that every chord works from the first key.
class MenusOnFirstKey : public QObject {
public:
    static void start(MainWindow* window, std::function<void()> make) {
        auto* guard = new MenusOnFirstKey(window, std::move(make));
        qApp->installEventFilter(guard);
        window->afterFirstFrame([guard = QPointer<MenusOnFirstKey>(guard)] {
            if (guard)
                guard->make();
        });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type == QEvent::ShortcutOverride || type == QEvent::KeyPress) && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == parent())
            make();
        return false;
    }

private:
    MenusOnFirstKey(MainWindow* window, std::function<void()> make) : QObject(window), m_make(std::move(make)) {}

    void make() {
        qApp->removeEventFilter(this);
        if (auto made = std::exchange(m_make, {}))
            made();
        deleteLater();
    }

    std::function<void()> m_make;
};

// The project runs, but its instance did not take the request in time.
void notRespondingAlert(const std::optional<QString>& folder) {
    const QString name = folder ? PathText::displayName(*folder) : QStringLiteral("Kestro");
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Kestro"),
                    QStringLiteral("“%1” is open but not responding.").arg(name), QMessageBox::Ok);
    // No window of this start shows: the alert takes the appearance the
    // project's window has (the host's is dark).
    WindowAppearance::setWindowAppearance(
        &box, RootView::preferredAppearance(folder.has_value(),
                                            folder ? SpaceStore::load(*folder).appearance : SpaceAppearance::dark));
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(QStringLiteral("It did not answer within %1 seconds, so no second window was opened. "
                                          "Try again once it responds, or quit it.")
                               .arg(kHandOverPatience.count()));
    box.exec();
}

// What "kestro" links need of this process: the question before an outside
// link acts, the waiting panes, the projects root and the host's library.
DeepLinks::Services linkServices(Workspace& workspace) {
    DeepLinks::Services services;
    // Asked in windows of their own, whatever the main window's state.
    static LinkQuestions* questions = new LinkQuestions(QCoreApplication::instance());
    services.confirm = [](const DeepLinks::Question& question, std::function<void(bool)> answered) {
        questions->ask(question, std::move(answered));
    };
    services.revealWaiting = [&workspace](const QString& pane) {
        ClaudeAttention& attention = ClaudeAttention::shared();
        for (const ClaudeAttention::Item& item : attention.items()) {
            if (item.id == pane) {
                attention.reveal(item, AttentionWiring::revealHost(workspace));
                return true;
            }
        }
        return false;
    };
    services.projectsRoot = [] { return ProjectsLibrary::currentRoot(); };
    if (!SpaceApps::isFolderApp())
        services.reloadLibrary = [] { liveProjectsLibrary().reload(); };
    return services;
}

// The arguments the application is made with. X11 groups windows by their
// class; a space app's windows carry its own. It is the platform's "-name"
// argument rather than RESOURCE_NAME, which the programs started from here
// (the host, shells in panes and what runs in them) would inherit and take
// as their class too.
class ClassArguments {
public:
    ClassArguments(int argc, char** argv, const QString& identifier)
        : m_own(SpaceApps::isFolderApp() && qEnvironmentVariableIsEmpty("RESOURCE_NAME")),
          m_name(identifier.toUtf8()), m_values(argv, argv + argc) {
        if (m_own)
            m_values.insert(m_values.begin() + std::min(1, argc), {m_flag.data(), m_name.data()});
        m_count = int(m_values.size());
        m_values.push_back(nullptr);
    }

    int count() const { return m_count; }
    char** values() { return m_values.data(); }

    // The application's arguments without the class; platforms other than
    // X11 leave it in place.
    QStringList given() const {
        QStringList given = QCoreApplication::arguments();
        if (m_own && given.value(1) == QLatin1String(m_flag))
            given.remove(1, 2);
        return given;
    }

private:
    bool m_own;
    QByteArray m_flag{"-name"};
    QByteArray m_name;
    std::vector<char*> m_values;
    int m_count = 0;
};

// What closing the last window means.
void setUpQuitting(bool host, AppLifecycle& lifecycle) {
    if (host) {
        // The host keeps running without its window, in the tray (or, on a
        // desktop without one, until a second start shows the window
        // again); closing the window is no question of quitting. It quits
        // through its menus, each asking as quitting does.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        MainWindow::setKeptWhenClosed(true);
    } else {
        // Closing a project's window quits, unless documents that cannot be
        // saved make the user keep editing.
        MainWindow::setCloseGuard([&lifecycle] { return lifecycle.shouldTerminate(); });
    }
}

KestroCommands::Services commandServices(bool host, std::function<void()> quitHost) {
    KestroCommands::Services commands;
    commands.isFolderApp = !host;
    commands.attention = &ClaudeAttention::shared();
    commands.zoom = &Zoom::shared();
    commands.openHome = [] { SpaceApps::openHome(); };
    commands.reveal = [](const QString& path) { Reveal::inFileManager(path); };
    // Quitting asks as closing a project's window does.
    commands.quit = [host, quitHost = std::move(quitHost)] {
        if (host) {
            quitHost();
            return;
        }
        MainWindow* main = MainWindow::current();
        if (!main || main->close())
            QCoreApplication::quit();
    };
    commands.about = [] {
        AboutBox::make(MainWindow::current())->open();
    };
    return commands;
}

} // namespace

int run(int& argc, char** argv) {
    // Before anything can start a shell that would inherit the mark.
    const bool atLogin = MenuBarController::launchedAsLoginItem();
    // A start by Kestro itself (a space app launched with a link, the widget
    // starting the host) proves it with the link token; taken out of the
    // environment before any shell could inherit it.
    const bool startedByKestro = LinkToken::matches(LinkToken::takeFromEnvironment());
    // Started from a pane of another instance: this one's own links go to
    // the desktop's browser, not to that pane's application.
    BrowserBridge::forgetInheritedBridge();
    const QString identifier = Bundle::main().identifier().isEmpty() ? QStringLiteral(KESTRO_BUNDLE_ID)
                                                                      : Bundle::main().identifier();
    ClassArguments arguments(argc, argv, identifier);
    int count = arguments.count();

    // The web engine shares its GL contexts with the widgets that show it;
    // the shared one is made when the first page needs it.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    SharedGLContext::reserve();
    QApplication app(count, arguments.values());
    // Qt's raster engine shares every large fill out over the global thread
    // pool, which grows to a thread per core. Until the first frame that
    // costs more than it gives: starting the threads takes more CPU than the
    // fills they share. One thread paints the start; the pool has every core
    // again once the window is on screen.
    QThreadPool* const fills = QThreadPool::globalInstance();
    const int allFillThreads = fills->maxThreadCount();
    fills->setMaxThreadCount(1);
    // Work the first frame does not show waits for it.
    FirstFrameGate::hold();
    QApplication::setApplicationName(QStringLiteral("Kestro"));
    QApplication::setApplicationVersion(QStringLiteral(KESTRO_VERSION));
    QApplication::setOrganizationDomain(QStringLiteral("quillmoor.com"));
    QGuiApplication::setDesktopFileName(identifier);
    AttentionWiring::installAlerts();

    // One instance per bundle: a second start hands its files to the first.
    const QStringList urls = OpenRequests::fromArguments(arguments.given(), QDir::currentPath());
    // The project's lock says whether it runs: a start that finds it held
    // never becomes a second instance of the project, however long the
    // running one takes to answer.
    InstanceLock lock(InstanceLock::keyFor(SpaceApps::folder(), identifier));
    const QString handOverToken = startedByKestro ? LinkToken::value().value_or(QString()) : QString();
    switch (arrive(lock, identifier, urls, kHandOverPatience, handOverToken)) {
    case Arrival::First:
        break;
    case Arrival::HandedOver:
        return 0;
    case Arrival::NotResponding:
        qCWarning(lcApp) << "the running instance did not answer; ending without starting another";
        notRespondingAlert(SpaceApps::folder());
        return 1;
    }
    InstanceService service(identifier, SpaceApps::folder().value_or(QString()));
    // An instance that holds no lock (one of an earlier build) may own the
    // name still.
    if (!service.claim() && Bus::isRunning(identifier)) {
        const bool handed = urls.isEmpty() ? Bus::activate(identifier)
                                           : Bus::openTrusted(identifier, urls, handOverToken);
        if (handed)
            return 0;
        qCWarning(lcApp) << "the running instance did not answer; starting another";
    }
    // A second start is a request to reopen the window.
    QObject::connect(&service, &InstanceService::activateRequested, [] { reopen(); });

    // The project (tabs, console, shells) is restored before any window.
    CodeEditor::prepareBackgroundLoads();
    Workspace::setSharedEnvironment(liveWorkspaceEnvironment());
    SpaceApps::setLaunchAlert([](const QString& message, const QString& details) {
        auto* box = new QMessageBox(QMessageBox::Warning, QString(), message, QMessageBox::Ok);
        box->setTextFormat(Qt::PlainText);
        box->setInformativeText(details);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    Workspace& workspace = Workspace::shared();
    ProcessLimits::raiseOpenFileLimit();

    AppLifecycle lifecycle(workspace, SpaceApps::isFolderApp(), [] { QCoreApplication::quit(); });
    const bool host = !SpaceApps::isFolderApp();
    setUpQuitting(host, lifecycle);
    const auto quitHost = [&lifecycle] {
        if (lifecycle.shouldTerminate())
            QCoreApplication::quit();
    };
    MenuBarController::setSharedEnvironment([&workspace, quitHost] { return MenuBarWiring::live(workspace, quitHost); });

    if (const auto folder = SpaceApps::folder()) {
        // A space app refreshes its own bundle as it quits (a new name moves it).
        QObject::connect(&app, &QCoreApplication::aboutToQuit, [folder = *folder] {
            const auto installed = SpaceApps::install(folder, true);
            if (!installed)
                qCInfo(lcSpaces) << "refreshing the app bundle failed:" << installed.error();
        });
    }

    AppDelegate delegate(workspace, delegateEnvironment(workspace, atLogin));
    delegate.willFinishLaunching();

    MainWindow::setContentFactory([&workspace](QWidget* parent) {
        return new RootView(workspace, Defaults::standard(), liveShellViews(workspace), parent);
    });
    MainWindow* window = MainWindow::showMain();
    window->reportFirstFrame();
    window->afterFirstFrame([fills, allFillThreads] {
        fills->setMaxThreadCount(allFillThreads);
        FirstFrameGate::open();
    });
    // The host is the desktop's handler of "kestro" links. Its desktop
    // entries, which no window shows, are written once the window is on
    // screen.
    if (host)
        window->afterFirstFrame([] { Background::run([] { SpaceApps::installHostEntries(); }); });

    delegate.didFinishLaunching();
    // The menus follow the services the launch started.
    const KestroCommands::Services commands = commandServices(host, quitHost);
    MenusOnFirstKey::start(window, [&workspace, commands, window = QPointer<MainWindow>(window)] {
        if (window)
            (new KestroCommands(workspace, commands))->attach(window);
    });

    // What this start and later ones hand over, in order, once the window shows.
    const OpenRequests requests(workspace, {Opener::standard(), [] { MainWindow::showMain(); },
                                            linkServices(workspace)});
    QObject::connect(&service, &InstanceService::openRequested, &app,
                     [&requests](const QStringList& opened, bool trusted) {
                         MainWindow::showMain();
                         requests.open(opened, trusted);
                     });
    if (!urls.isEmpty())
        QTimer::singleShot(0, &app, [&requests, urls, startedByKestro] { requests.open(urls, startedByKestro); });
    const int code = app.exec();
    workspace.openTabs().releaseBrowserTabs();
    // Chat agents end as a stop ends them, with time to end their tools;
    // programs in panes that ignore the hang-up (servers, builds) must not
    // outlive the application either.
    GroupProcess::endAll(5000);
    PseudoTerminal::endAll();
    return code;
}
} // namespace kestro::KestroApp
