#include "app/shell/KestroCommands.h"

#include "app/Workspace.h"
#include "app/shell/TitleRow.h"
#include "app/shell/ZoomFocus.h"
#include "attention/ClaudeAttention.h"
#include "browser/BrowserTab.h"
#include "console/ConsolePane.h"
#include "console/TerminalGroup.h"
#include "console/TerminalPanel.h"
#include "files/EditorDocument.h"
#include "files/views/CodeEditor.h"
#include "kit/ChromeScheme.h"
#include "kit/WindowAppearance.h"
#include "kit/Zoom.h"
#include "vt/TerminalKeys.h"
#include "vt/TerminalWidget.h"
#include "platform/KeyNames.h"
#include "platform/PathText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QWebEnginePage>

namespace kestro {

namespace {

QString plain(QString title) { return title.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&'); }

// The focused widget of the active window.
QWidget* focused() { return QApplication::focusWidget(); }

TerminalWidget* focusedTerminal() {
    for (QWidget* w = focused(); w; w = w->parentWidget())
        if (auto* terminal = qobject_cast<TerminalWidget*>(w))
            return terminal;
    return nullptr;
}

// Calls the first of `methods` that the focused widget or one of its
// owners offers (the editor's find bar, a text field's undo).
bool invokeOnFocus(std::initializer_list<const char*> methods) {
    for (QObject* o = focused(); o; o = o->parent())
        for (const char* method : methods)
            if (o->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(method)) >= 0) {
                QByteArray name(method);
                name.truncate(name.indexOf('('));
                return QMetaObject::invokeMethod(o, name.constData());
            }
    return false;
}

void notInTerminal(std::initializer_list<const char*> methods) {
    if (!focusedTerminal())
        invokeOnFocus(methods);
}

// The editor whose text view (or find bar) holds the focus.
CodeEditor* focusedEditor() {
    for (QWidget* w = focused(); w; w = w->parentWidget())
        if (auto* editor = qobject_cast<CodeEditor*>(w))
            return editor;
    return nullptr;
}

void inEditor(void (CodeEditor::*find)()) {
    if (CodeEditor* editor = focusedEditor())
        (editor->*find)();
}

// The unshifted key of a shifted one on a common layout ("}" is Shift+"]").
int unshifted(int key) {
    switch (key) {
    case Qt::Key_BraceRight: return Qt::Key_BracketRight;
    case Qt::Key_BraceLeft: return Qt::Key_BracketLeft;
    case Qt::Key_Bar: return Qt::Key_Backslash;
    case Qt::Key_Plus: return Qt::Key_Equal;
    case Qt::Key_Underscore: return Qt::Key_Minus;
    case Qt::Key_ParenRight: return Qt::Key_0;
    case Qt::Key_Less: return Qt::Key_Comma;
    case Qt::Key_Greater: return Qt::Key_Period;
    case Qt::Key_Question: return Qt::Key_Slash;
    case Qt::Key_Backtab: return Qt::Key_Tab;
    default: return key;
    }
}

// Three lines in the ink of what lies under the window's top band: the
// chrome's scheme where a title row shows, else the window's.
class MenuButton : public QAbstractButton {
public:
    explicit MenuButton(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("mainMenuButton"));
        setAccessibleName(QStringLiteral("Main Menu"));
        setToolTip(QStringLiteral("Menu (F10)"));
        setFixedSize(28, 28);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TitleRow* row = window()->findChild<TitleRow*>();
        const bool dark = row && row->isVisible() ? chromeScheme(row).value_or(true) : WindowAppearance::isDark(this);
        if (underMouse() || isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(dark ? QColor(255, 255, 255, isDown() ? 50 : 30) : QColor(0, 0, 0, isDown() ? 40 : 22));
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        p.setPen(QPen(primaryInk(dark), 1.5, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = QRectF(rect()).center();
        for (const double dy : {-4.5, 0.0, 4.5})
            p.drawLine(c + QPointF(-6.5, dy), c + QPointF(6.5, dy));
    }
};

} // namespace

KestroCommands::KestroCommands(Workspace& workspace, Services services, QWidget* parent)
    : QMenuBar(parent), m_workspace(workspace), m_services(std::move(services)) {
    setAccessibleName(QStringLiteral("Menu Bar"));
    build();
    follow();
    for (auto signal : {&OpenTabs::countChanged, &OpenTabs::activeTabIDChanged, &OpenTabs::splitTabIDChanged})
        connect(&workspace.openTabs(), signal, this, &KestroCommands::refresh);
    connect(&workspace.projectTree(), &ProjectTree::rootChanged, this, &KestroCommands::refresh);
    for (auto signal : {&Workspace::sidebarVisibleChanged, &Workspace::showHiddenFilesChanged,
                        &Workspace::autosaveEnabledChanged})
        connect(&workspace, signal, this, &KestroCommands::refresh);
    connect(&workspace, &Workspace::recentFoldersChanged, this, &KestroCommands::rebuildOpenRecent);
    if (m_services.attention)
        connect(m_services.attention, &ClaudeAttention::hooksEnabledChanged, this, &KestroCommands::refresh);
    connect(this, &QMenuBar::triggered, this, [this] { hideOverlay(); });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { followKeyboard(now); });
    qApp->installEventFilter(this);
}

KestroCommands::~KestroCommands() { qApp->removeEventFilter(this); }

QAction* KestroCommands::add(QMenu* menu, const QString& title, const QKeySequence& keys,
                             std::function<void()> action, Reach reach) {
    QAction* a = menu->addAction(title);
    // The chord shown and bound everywhere; the Ctrl chord a terminal keeps
    // stays a second binding that works outside terminals.
    const QKeySequence shown = reach == Reach::everywhere ? KeyNames::everywhere(keys) : keys;
    QList<QKeySequence> bindings{shown};
    if (shown != keys)
        bindings << keys;
    a->setShortcuts(bindings);
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, [action = std::move(action)] { action(); });
    m_byName.insert(title, a);
    if (reach == Reach::text)
        m_textItems.insert(a, keys);
    return a;
}

void KestroCommands::followKeyboard(QWidget* focus) {
    if (qobject_cast<QMenuBar*>(focus) || qobject_cast<QMenu*>(focus))
        return;
    const bool inTerminal = focusedTerminal() != nullptr;
    if (inTerminal == m_keyboardInTerminal)
        return;
    m_keyboardInTerminal = inTerminal;
    for (auto it = m_textItems.cbegin(); it != m_textItems.cend(); ++it) {
        it.key()->setShortcut(inTerminal ? KeyNames::everywhere(it.value()) : it.value());
        it.key()->setEnabled(!inTerminal);
    }
}

void KestroCommands::build() {
    Workspace& ws = m_workspace;
    auto zoom = [this](void (Zoom::*change)(Zoom::Area)) {
        return [this, change] {
            if (m_services.zoom && m_workspace.root())
                (m_services.zoom->*change)(ZoomFocus::area(m_workspace));
        };
    };
    auto toggleTerminal = [&ws] {
        if (!ws.root())
            return;
        TerminalPanel& panel = ws.terminal();
        if (panel.isVisible())
            panel.hide();
        else
            panel.show();
    };
    auto addPane = [&ws](PaneKind kind) {
        return [&ws, kind] {
            if (ws.root())
                ws.terminal().addPane(kind);
        };
    };
    auto focusedPane = [&ws]() -> std::shared_ptr<ConsolePane> {
        const auto group = ws.terminal().activeGroup();
        return group ? group->focusedPane() : nullptr;
    };

    // Kestro
    QMenu* app = addMenu(QStringLiteral("&Kestro"));
    add(app, QStringLiteral("About Kestro"), {}, [this] {
        if (m_services.about)
            m_services.about();
    });
    app->addSeparator();
    QAction* hooks = add(app, QStringLiteral("Claude Notification Hooks"), {}, [] {});
    hooks->setCheckable(true);
    connect(hooks, &QAction::triggered, this, [this](bool on) {
        if (m_services.attention)
            m_services.attention->setHooksEnabled(on);
        refresh();
    });
    app->addSeparator();
    add(app, QStringLiteral("Quit Kestro"), QKeySequence(QStringLiteral("Ctrl+Q")), [this] {
        if (m_services.quit)
            m_services.quit();
    });

    // File
    QMenu* file = addMenu(QStringLiteral("&File"));
    add(file, QStringLiteral("New"), QKeySequence(QStringLiteral("Ctrl+N")), [&ws] { ws.newInFocusedArea(); });
    add(file, QStringLiteral("New File…"), {}, [&ws] {
        if (ws.root())
            ws.createFile();
    });
    add(file, QStringLiteral("New Browser Tab"), QKeySequence(QStringLiteral("Ctrl+T")),
        [&ws] { ws.openTabs().openBrowserTab(); });
    add(file, QStringLiteral("New Folder…"), QKeySequence(QStringLiteral("Ctrl+Alt+Shift+N")), [&ws] {
        if (ws.root())
            ws.createFolder();
    });
    file->addSeparator();
    add(file, QStringLiteral("Open…"), QKeySequence(QStringLiteral("Ctrl+O")), [&ws] { ws.presentOpenPanel(); });
    if (m_services.isFolderApp)
        add(file, QStringLiteral("All Projects"), QKeySequence(QStringLiteral("Ctrl+Alt+Shift+O")), [this] {
            if (m_services.openHome)
                m_services.openHome();
        });
    m_openRecent = file->addMenu(QStringLiteral("Open Recent"));
    file->addSeparator();
    add(file, QStringLiteral("Close"), QKeySequence(QStringLiteral("Ctrl+W")), [&ws] {
        if (ws.focusArea() == FocusArea::Area::console)
            ws.terminal().closeFocused();
        else if (const auto tab = ws.focusedTab())
            ws.openTabs().close(*tab);
    });
    add(file, QStringLiteral("Close Folder"), QKeySequence(QStringLiteral("Ctrl+Alt+Shift+W")), [&ws] {
        if (ws.root())
            ws.closeFolder();
    });
    file->addSeparator();
    add(file, QStringLiteral("Save"), QKeySequence(QStringLiteral("Ctrl+Alt+S")), [&ws] {
        if (const auto tab = ws.openTabs().activeTab(); tab && tab->isDocument())
            tab->document()->save(EditorDocument::SaveIntent::user);
    });
    add(file, QStringLiteral("Save All"), QKeySequence(QStringLiteral("Ctrl+Alt+Shift+A")), [&ws] { ws.saveAll(); });
    QAction* autosave = add(file, QStringLiteral("Save Automatically"), {}, [] {});
    autosave->setCheckable(true);
    connect(autosave, &QAction::triggered, this, [&ws](bool on) { ws.setAutosaveEnabled(on); });

    // Edit: for the focused widget. Undo, Redo, Cut and the find items
    // act on text only; in a terminal they are off (see followKeyboard).
    QMenu* edit = addMenu(QStringLiteral("&Edit"));
    add(edit, QStringLiteral("Undo"), QKeySequence(QStringLiteral("Ctrl+Z")), [] { notInTerminal({"undo()"}); }, Reach::text);
    add(edit, QStringLiteral("Redo"), QKeySequence(QStringLiteral("Ctrl+Shift+Z")), [] { notInTerminal({"redo()"}); },
        Reach::text);
    edit->addSeparator();
    add(edit, QStringLiteral("Cut"), QKeySequence(QStringLiteral("Ctrl+X")), [] { invokeOnFocus({"cut()"}); }, Reach::text);
    add(edit, QStringLiteral("Copy"), QKeySequence(QStringLiteral("Ctrl+C")), [] {
        if (TerminalWidget* terminal = focusedTerminal())
            terminal->copy();
        else
            invokeOnFocus({"copy()"});
    });
    add(edit, QStringLiteral("Paste"), QKeySequence(QStringLiteral("Ctrl+V")), [] {
        if (TerminalWidget* terminal = focusedTerminal())
            terminal->paste();
        else
            invokeOnFocus({"paste()"});
    });
    add(edit, QStringLiteral("Select All"), QKeySequence(QStringLiteral("Ctrl+A")), [] {
        if (TerminalWidget* terminal = focusedTerminal())
            terminal->selectAll();
        else
            invokeOnFocus({"selectAll()"});
    });
    edit->addSeparator();
    add(edit, QStringLiteral("Find…"), QKeySequence(QStringLiteral("Ctrl+F")), [] { inEditor(&CodeEditor::showFind); },
        Reach::text);
    add(edit, QStringLiteral("Find Next"), QKeySequence(QStringLiteral("Ctrl+G")), [] { inEditor(&CodeEditor::findNext); },
        Reach::text);
    add(edit, QStringLiteral("Find Previous"), QKeySequence(QStringLiteral("Ctrl+Shift+G")),
        [] { inEditor(&CodeEditor::findPrevious); }, Reach::text);

    // View
    QMenu* view = addMenu(QStringLiteral("&View"));
    add(view, QStringLiteral("Hide Sidebar"), QKeySequence(QStringLiteral("Ctrl+S")), [&ws] {
        if (ws.root())
            ws.toggleSidebar();
    });
    add(view, QStringLiteral("View Terminal"), QKeySequence(QStringLiteral("Ctrl+J")), toggleTerminal);
    add(view, QStringLiteral("Full-Height Terminal"), QKeySequence(QStringLiteral("Ctrl+K")), [&ws] {
        if (ws.root())
            ws.terminal().toggleMaximized();
    });
    add(view, QStringLiteral("Split View"), QKeySequence(QStringLiteral("Ctrl+Alt+\\")), [&ws] {
        if (ws.root())
            ws.openTabs().toggleSplit();
    });
    add(view, QStringLiteral("Edit Space…"), QKeySequence(QStringLiteral("Ctrl+Alt+,")), [&ws] {
        if (!ws.root())
            return;
        if (!ws.isSidebarVisible())
            ws.toggleSidebar();
        ws.setEditingSpace(true);
    });
    view->addSeparator();
    QAction* hidden = add(view, QStringLiteral("Show Hidden Files"), QKeySequence(QStringLiteral("Ctrl+Shift+.")), [] {});
    hidden->setCheckable(true);
    connect(hidden, &QAction::triggered, this, [&ws](bool on) { ws.setShowHiddenFiles(on); });
    view->addSeparator();
    add(view, QStringLiteral("Zoom In"), QKeySequence(QStringLiteral("Ctrl+=")), zoom(&Zoom::zoomIn));
    add(view, QStringLiteral("Zoom Out"), QKeySequence(QStringLiteral("Ctrl+-")), zoom(&Zoom::zoomOut));
    add(view, QStringLiteral("Actual Size"), QKeySequence(QStringLiteral("Ctrl+0")), zoom(&Zoom::reset));
    view->addSeparator();

    // Terminal
    QMenu* terminal = addMenu(QStringLiteral("&Terminal"));
    add(terminal, QStringLiteral("Terminal Visibility"), {}, toggleTerminal);
    add(terminal, QStringLiteral("New Claude Beside"), QKeySequence(QStringLiteral("Ctrl+\\")), addPane(PaneKind::claude));
    add(terminal, QStringLiteral("New Claude Chat"), QKeySequence(QStringLiteral("Ctrl+Alt+J")), addPane(PaneKind::chat));
    add(terminal, QStringLiteral("New Shell Beside"), QKeySequence(QStringLiteral("Ctrl+]")), addPane(PaneKind::shell));
    add(terminal, QStringLiteral("New Terminal Tab"), {}, [&ws] {
        if (ws.root())
            ws.terminal().newTab();
    });
    terminal->addSeparator();
    add(terminal, QStringLiteral("Show as Chat"), {}, [&ws, focusedPane] {
        if (const auto pane = focusedPane())
            ws.terminal().toggleView(pane);
    });
    add(terminal, QStringLiteral("Style Pane…"), {}, [focusedPane] {
        if (const auto pane = focusedPane())
            pane->setEditingStyle(true);
    });
    terminal->addSeparator();
    add(terminal, QStringLiteral("Kill Terminal"), {}, [&ws] { ws.terminal().closeFocused(); });

    // Go
    QMenu* go = addMenu(QStringLiteral("&Go"));
    // In the console these switch its tabs; with one tab they do nothing
    // (moving between the panes of a tab is no tab switch).
    const auto switchTab = [&ws](bool forward) {
        if (ws.focusArea() != FocusArea::Area::console)
            ws.openTabs().selectAdjacentTab(forward ? 1 : -1);
        else if (ws.terminal().groups().size() >= 2)
            ws.terminal().cycle(forward);
    };
    add(go, QStringLiteral("Next Tab"), QKeySequence(QStringLiteral("Ctrl+Tab")), [switchTab] { switchTab(true); });
    add(go, QStringLiteral("Previous Tab"), QKeySequence(QStringLiteral("Ctrl+Shift+Tab")),
        [switchTab] { switchTab(false); });
    add(go, QStringLiteral("Next Editor Tab"), QKeySequence(QStringLiteral("Ctrl+PgDown")),
        [&ws] { ws.openTabs().selectAdjacentTab(1); });
    add(go, QStringLiteral("Previous Editor Tab"), QKeySequence(QStringLiteral("Ctrl+PgUp")),
        [&ws] { ws.openTabs().selectAdjacentTab(-1); });
    go->addSeparator();
    add(go, QStringLiteral("Open Location…"), QKeySequence(QStringLiteral("Ctrl+L")), [&ws] {
        if (BrowserTab* browser = ws.visibleBrowser())
            browser->requestAddressFocus();
    });
    add(go, QStringLiteral("Reload Page"), QKeySequence(QStringLiteral("Ctrl+R")), [&ws] {
        BrowserTab* browser = ws.visibleBrowser();
        if (!browser)
            return;
        if (browser->isLoading())
            browser->webView()->triggerAction(QWebEnginePage::Stop);
        else
            browser->webView()->triggerAction(QWebEnginePage::Reload);
    });
    go->addSeparator();
    add(go, QStringLiteral("Reveal in File Manager"), QKeySequence(QStringLiteral("Ctrl+Alt+R")), [this] {
        const auto tab = m_workspace.openTabs().activeTab();
        if (tab && tab->isDocument() && m_services.reveal)
            m_services.reveal(tab->document()->url());
    });

    // Window
    QMenu* window = addMenu(QStringLiteral("&Window"));
    add(window, QStringLiteral("Minimize"), QKeySequence(QStringLiteral("Ctrl+M")), [this] {
        if (m_window)
            m_window->showMinimized();
    });
    add(window, QStringLiteral("Zoom"), {}, [this] {
        if (!m_window)
            return;
        if (m_window->isMaximized())
            m_window->showNormal();
        else
            m_window->showMaximized();
    });

    m_menus = {app, file, edit, view, terminal, go, window};
    m_mainMenu = new QMenu(this);
    m_mainMenu->setAccessibleName(QStringLiteral("Main Menu"));
    for (QMenu* menu : std::as_const(m_menus))
        m_mainMenu->addMenu(menu);
    rebuildOpenRecent();
}

void KestroCommands::rebuildOpenRecent() {
    m_openRecent->clear();
    const QStringList folders = m_workspace.recentFolders();
    for (const QString& folder : folders) {
        QString name = PathText::displayName(folder);
        if (name.isEmpty())
            name = folder;
        QAction* a = m_openRecent->addAction(QString(name).replace(u'&', QStringLiteral("&&")));
        connect(a, &QAction::triggered, this, [this, folder] { m_workspace.openFolder(folder); });
    }
    if (!folders.isEmpty()) {
        m_openRecent->addSeparator();
        QAction* clear = m_openRecent->addAction(QStringLiteral("Clear Menu"));
        connect(clear, &QAction::triggered, this, [this] { m_workspace.clearRecentFolders(); });
    }
}

// Follows the objects whose state the items show: the console, its active
// tab and focused pane, and the visible browser. Called again whenever one
// of them is replaced.
void KestroCommands::follow() {
    for (const auto& c : std::as_const(m_followed))
        disconnect(c);
    m_followed.clear();
    TerminalPanel& panel = m_workspace.terminal();
    auto again = [this] { follow(); };
    auto update = [this] { refresh(); };
    m_followed << connect(&panel, &TerminalPanel::groupsChanged, this, again)
               << connect(&panel, &TerminalPanel::activeGroupIDChanged, this, again)
               << connect(&panel, &TerminalPanel::isVisibleChanged, this, update)
               << connect(&panel, &TerminalPanel::isMaximizedChanged, this, update);
    for (const auto& group : panel.groups())
        m_followed << connect(group.get(), &TerminalGroup::panesChanged, this, again);
    if (const auto group = panel.activeGroup()) {
        m_followed << connect(group.get(), &TerminalGroup::focusedPaneIDChanged, this, again);
        if (const auto pane = group->focusedPane())
            m_followed << connect(pane.get(), &ConsolePane::contentChanged, this, update)
                       << connect(pane.get(), &ConsolePane::isSwappingChanged, this, update);
    }
    refresh();
}

void KestroCommands::refresh() {
    Workspace& ws = m_workspace;
    const bool folder = ws.root().has_value();
    const auto active = ws.openTabs().activeTab();
    const bool activeDocument = active && active->isDocument();
    const bool browser = ws.visibleBrowser() != nullptr;
    TerminalPanel& panel = ws.terminal();
    const auto group = panel.activeGroup();
    const auto pane = group ? group->focusedPane() : nullptr;
    bool anyPane = false;
    for (const auto& g : panel.groups())
        anyPane = anyPane || !g->panes().isEmpty();

    auto set = [this](const QString& name, bool enabled, std::optional<QString> title = std::nullopt) {
        QAction* a = m_byName.value(name);
        a->setEnabled(enabled);
        if (title)
            a->setText(*title);
    };
    const QString terminalTitle = panel.isVisible() ? QStringLiteral("Hide Terminal") : QStringLiteral("Show Terminal");

    if (QAction* hooks = m_byName.value(QStringLiteral("Claude Notification Hooks")))
        hooks->setChecked(m_services.attention && m_services.attention->hooksEnabled());
    set(QStringLiteral("New File…"), folder);
    set(QStringLiteral("New Folder…"), folder);
    set(QStringLiteral("Close Folder"), folder);
    set(QStringLiteral("Save"), activeDocument);
    set(QStringLiteral("Save All"), !ws.openTabs().documents().isEmpty());
    m_byName.value(QStringLiteral("Save Automatically"))->setChecked(ws.autosaveEnabled());

    set(QStringLiteral("Hide Sidebar"), folder,
        ws.isSidebarVisible() ? QStringLiteral("Hide Sidebar") : QStringLiteral("Show Sidebar"));
    set(QStringLiteral("View Terminal"), folder, terminalTitle);
    set(QStringLiteral("Full-Height Terminal"), folder,
        panel.isMaximized() ? QStringLiteral("Restore Terminal Size") : QStringLiteral("Full-Height Terminal"));
    set(QStringLiteral("Split View"), folder,
        ws.openTabs().splitTabID() ? QStringLiteral("Close Split View") : QStringLiteral("Split View"));
    set(QStringLiteral("Edit Space…"), folder);
    m_byName.value(QStringLiteral("Show Hidden Files"))->setChecked(ws.showHiddenFiles());
    for (const char* name : {"Zoom In", "Zoom Out", "Actual Size"})
        set(QString::fromUtf8(name), folder);

    // Without a folder the console has no place on screen: nothing may
    // start shells or agents there.
    set(QStringLiteral("Terminal Visibility"), folder, terminalTitle);
    set(QStringLiteral("New Claude Beside"), folder);
    set(QStringLiteral("New Claude Chat"), folder);
    set(QStringLiteral("New Shell Beside"), folder);
    set(QStringLiteral("New Terminal Tab"), folder);
    const PaneKind kind = pane ? pane->kind() : PaneKind::shell;
    set(QStringLiteral("Show as Chat"), pane && kind != PaneKind::shell && !pane->isSwapping(),
        pane && kind == PaneKind::chat ? QStringLiteral("Show as Terminal") : QStringLiteral("Show as Chat"));
    set(QStringLiteral("Style Pane…"), pane && panel.isVisible());
    set(QStringLiteral("Kill Terminal"), anyPane);

    set(QStringLiteral("Open Location…"), browser);
    set(QStringLiteral("Reload Page"), browser);
    set(QStringLiteral("Reveal in File Manager"), activeDocument);
}

QAction* KestroCommands::item(const QString& title) const {
    for (QAction* a : items())
        if (plain(a->text()) == title)
            return a;
    return nullptr;
}

QList<QAction*> KestroCommands::items() const {
    QList<QAction*> all;
    std::function<void(const QMenu*)> walk = [&](const QMenu* menu) {
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            all << a;
            if (a->menu())
                walk(a->menu());
        }
    };
    for (const QMenu* m : m_menus)
        walk(m);
    return all;
}

QList<QMenu*> KestroCommands::menus() const { return m_menus; }

// ---- showing the bar and the keys ----------------------------------------

void KestroCommands::attach(QMainWindow* window) {
    m_window = window;
    setParent(window);
    // The window's shortcuts come from its own actions: the bar may be
    // hidden or elsewhere.
    for (QAction* a : items())
        window->addAction(a);
    m_overlay = !isNativeMenuBar();
    if (m_overlay) {
        hide();
        // Without a global bar nothing else shows that menus exist.
        m_menuButton = new MenuButton(window);
        connect(m_menuButton, &QAbstractButton::clicked, this, [this] {
            const QSize size = m_mainMenu->sizeHint();
            m_mainMenu->popup(m_menuButton->mapToGlobal(QPoint(m_menuButton->width() - size.width(), m_menuButton->height())));
        });
        placeMenuButton();
        m_menuButton->show();
    } else {
        show();
    }
}

void KestroCommands::placeMenuButton() {
    if (!m_menuButton || !m_window)
        return;
    const int band = TitleRow::kHeight;
    // 14 pixels in from the right edge, as the title row's own padding.
    m_menuButton->move(m_window->width() - 14 - m_menuButton->width(), (band - m_menuButton->height()) / 2);
    m_menuButton->setVisible(!m_window->isFullScreen());
    m_menuButton->raise();
}

QMenu* KestroCommands::mnemonicMenu(const QKeyEvent& event) const {
    if ((event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier)) !=
        Qt::AltModifier)
        return nullptr;
    const QKeySequence typed(QKeyCombination(Qt::AltModifier, Qt::Key(event.key())));
    for (QMenu* menu : m_menus)
        if (QKeySequence::mnemonic(menu->title()) == typed)
            return menu;
    return nullptr;
}

bool KestroCommands::isShowing() const { return m_overlay && isVisible(); }

void KestroCommands::showOverlay(bool openFirstMenu) {
    if (!m_overlay || !m_window)
        return;
    setGeometry(0, 0, m_window->width(), sizeHint().height());
    show();
    raise();
    setFocus(Qt::ShortcutFocusReason);
    if (openFirstMenu && !m_menus.isEmpty())
        setActiveAction(m_menus.first()->menuAction());
}

void KestroCommands::hideOverlay() {
    if (m_overlay && isVisible())
        hide();
}

QAction* KestroCommands::itemFor(const QKeyEvent& event) const {
    const auto mods = event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    if (!(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return nullptr;
    const QKeySequence typed(QKeyCombination(mods, Qt::Key(event.key())));
    // A shifted symbol arrives as itself ("}"); the items name its key ("]").
    const int key = unshifted(event.key());
    const QKeySequence named(QKeyCombination(mods, Qt::Key(key)));
    for (QAction* a : items())
        for (const QKeySequence& keys : a->shortcuts())
            if (keys == typed || (key != event.key() && (mods & Qt::ShiftModifier) && keys == named))
                return a;
    return nullptr;
}

bool KestroCommands::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Alt)
            m_altAlone = false;
        else if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
            m_altAlone = !(key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier));
        if (!m_window || !watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != m_window)
            break;
        // In a terminal every item's chord the terminal does not keep runs
        // the item (or nothing, when it is disabled) and never reaches the
        // shell; elsewhere only shifted symbols need finding their item.
        auto* terminal = qobject_cast<TerminalWidget*>(watched);
        if (terminal && TerminalKeys::keepsShortcut(*key, terminal->altAsMeta()))
            break;
        if (QAction* a = itemFor(*key); a && (terminal || unshifted(key->key()) != key->key())) {
            // The override keeps the key from Qt's shortcuts; the press runs the item.
            if (event->type() == QEvent::KeyPress && a->isEnabled())
                a->trigger();
            event->accept();
            return true;
        }
        if (event->type() != QEvent::KeyPress)
            break;
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier && !focusedTerminal() && m_overlay) {
            showOverlay(true);
            return true;
        }
        // A menu's Alt+letter opens it, outside terminals (there Alt is the shell's Meta).
        if (QMenu* menu = mnemonicMenu(*key); menu && m_overlay && !focusedTerminal() && !isShowing()) {
            showOverlay(false);
            setActiveAction(menu->menuAction());
            return true;
        }
        if (key->key() == Qt::Key_Escape && isShowing() && !activeAction()) {
            hideOverlay();
            return true;
        }
        break;
    }
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Alt && m_altAlone && !key->isAutoRepeat()) {
            m_altAlone = false;
            if (isShowing())
                hideOverlay();
            else
                showOverlay(false);
        }
        break;
    }
    case QEvent::Resize:
    case QEvent::WindowStateChange:
        if (watched == m_window)
            placeMenuButton();
        break;
    case QEvent::MouseButtonPress:
        if (isShowing() && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w != this && !isAncestorOf(w) && !qobject_cast<QMenu*>(w))
                hideOverlay();
        }
        break;
    case QEvent::FocusIn:
        // A menu closed without a choice hands the focus back: the bar goes.
        if (isShowing() && watched != this && watched->isWidgetType() && !qobject_cast<QMenu*>(watched)
            && static_cast<QWidget*>(watched)->window() == m_window && !activeAction())
            hideOverlay();
        break;
    default:
        break;
    }
    return QMenuBar::eventFilter(watched, event);
}

} // namespace kestro
