#include "app/shell/KestroCommands.h"

#include "app/Workspace.h"
#include "app/shell/CommandContexts.h"
#include "app/shell/TitleRow.h"
#include "attention/ClaudeAttention.h"
#include "browser/WebParts.h"
#include "console/ConsolePane.h"
#include "console/TerminalGroup.h"
#include "console/TerminalPanel.h"
#include "kit/ChromeScheme.h"
#include "kit/WindowAppearance.h"
#include "platform/KeyNames.h"
#include "platform/PathText.h"
#include "vt/TerminalKeys.h"
#include "vt/TerminalWidget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>

namespace kestro {

namespace {

QString plain(QString title) { return title.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&'); }

// The focused widget of the active window.
QWidget* focused() { return QApplication::focusWidget(); }

bool keyboardInTerminal() { return CommandContexts::of(focused()) == CommandContext::terminal; }

// Whether the widget is part of a web view (the page's own widgets are made
// by the view as it needs them).
bool inWebView(const QWidget* widget) {
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget())
        if (WebParts::isWebView(w))
            return true;
    return false;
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
    m_focusFollow =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { followKeyboard(now); });
    // The menus are made once the window is up: a restored terminal may have
    // the keys already, and no change of focus would tell them.
    followKeyboard(focused());
    qApp->installEventFilter(this);
}

KestroCommands::~KestroCommands() {
    qApp->removeEventFilter(this);
    // The bar losing the keyboard as its widget part goes (after this
    // class's members) must not follow the keyboard into those members.
    disconnect(m_focusFollow);
}

void KestroCommands::followKeyboard(QWidget* focus) {
    if (qobject_cast<QMenuBar*>(focus) || qobject_cast<QMenu*>(focus))
        return;
    const CommandContext context = CommandContexts::of(focused());
    if (context == m_keyboardContext)
        return;
    m_keyboardContext = context;
    const bool inTerminal = context == CommandContext::terminal;
    for (const CommandSpec& row : CommandTable::rows())
        if (QAction* a = action(row.id); a && row.reach == CommandSpec::Reach::text) {
            a->setShortcuts(CommandTable::bindings(row, inTerminal));
            // Off where the keyboard's area has nothing for it to act on (a
            // terminal's text, the find items outside the editor), so its
            // chord never seems to work and do nothing.
            a->setEnabled(CommandContexts::supplies(context, row.id));
        }
}

void KestroCommands::build() {
    registerHandlers();
    m_actions.assign(CommandTable::rows().size(), nullptr);
    for (const MenuSpec& menuRow : CommandTable::menus()) {
        QMenu* menu = addMenu(QString::fromUtf8(menuRow.title));
        m_menus << menu;
        for (const std::optional<CommandID>& entry : menuRow.entries) {
            if (!entry) {
                menu->addSeparator();
                continue;
            }
            const CommandSpec& row = CommandTable::row(*entry);
            if (row.folderAppOnly && !m_services.isFolderApp)
                continue;
            const QString title = QString::fromUtf8(row.title);
            QAction* a = nullptr;
            if (row.kind == CommandSpec::Kind::submenu) {
                m_openRecent = menu->addMenu(title);
                a = m_openRecent->menuAction();
            } else {
                a = menu->addAction(title);
                a->setCheckable(row.kind == CommandSpec::Kind::checkable);
                a->setShortcuts(CommandTable::bindings(row, false));
                a->setShortcutContext(Qt::WindowShortcut);
                connect(a, &QAction::triggered, this, [this, id = row.id] { run(id); });
            }
            a->setObjectName(QString::fromLatin1(row.name));
            m_actions[static_cast<std::size_t>(row.id)] = a;
        }
    }
    m_mainMenu = new QMenu(this);
    m_mainMenu->setAccessibleName(QStringLiteral("Main Menu"));
    for (QMenu* menu : std::as_const(m_menus))
        m_mainMenu->addMenu(menu);
    rebuildOpenRecent();
}

void KestroCommands::run(CommandID id) {
    if (const auto& handler = m_handlers[static_cast<std::size_t>(id)])
        handler();
}

QAction* KestroCommands::action(CommandID id) const { return m_actions[static_cast<std::size_t>(id)]; }

bool KestroCommands::handles(CommandID id) const {
    if (CommandTable::row(id).kind == CommandSpec::Kind::submenu)
        return action(id) && action(id)->menu();
    return static_cast<bool>(m_handlers[static_cast<std::size_t>(id)]);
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

    auto set = [this](CommandID id, bool enabled, std::optional<QString> title = std::nullopt) {
        QAction* a = action(id);
        a->setEnabled(enabled);
        if (title)
            a->setText(*title);
    };
    const QString terminalTitle = panel.isVisible() ? QStringLiteral("Hide Terminal") : QStringLiteral("Show Terminal");

    action(CommandID::notificationHooks)->setChecked(m_services.attention && m_services.attention->hooksEnabled());
    set(CommandID::newFile, folder);
    set(CommandID::newFolder, folder);
    set(CommandID::closeFolder, folder);
    set(CommandID::save, activeDocument);
    set(CommandID::saveAll, !ws.openTabs().documents().isEmpty());
    action(CommandID::saveAutomatically)->setChecked(ws.autosaveEnabled());

    set(CommandID::toggleSidebar, folder,
        ws.isSidebarVisible() ? QStringLiteral("Hide Sidebar") : QStringLiteral("Show Sidebar"));
    set(CommandID::viewTerminal, folder, terminalTitle);
    set(CommandID::fullHeightTerminal, folder,
        panel.isMaximized() ? QStringLiteral("Restore Terminal Size") : QStringLiteral("Full-Height Terminal"));
    set(CommandID::splitView, folder,
        ws.openTabs().splitTabID() ? QStringLiteral("Close Split View") : QStringLiteral("Split View"));
    set(CommandID::editSpace, folder);
    action(CommandID::showHiddenFiles)->setChecked(ws.showHiddenFiles());
    for (const CommandID id : {CommandID::zoomIn, CommandID::zoomOut, CommandID::actualSize})
        set(id, folder);

    // Without a folder the console has no place on screen: nothing may
    // start shells or agents there.
    set(CommandID::terminalVisibility, folder, terminalTitle);
    for (const CommandID id : {CommandID::newClaudeBeside, CommandID::newClaudeChat, CommandID::newShellBeside, CommandID::newTerminalTab})
        set(id, folder);
    const PaneKind kind = pane ? pane->kind() : PaneKind::shell;
    set(CommandID::toggleChatView, pane && kind != PaneKind::shell && !pane->isSwapping(),
        pane && kind == PaneKind::chat ? QStringLiteral("Show as Terminal") : QStringLiteral("Show as Chat"));
    set(CommandID::stylePane, pane && panel.isVisible());
    set(CommandID::killTerminal, anyPane);

    set(CommandID::openLocation, browser);
    set(CommandID::reloadPage, browser);
    set(CommandID::reveal, activeDocument);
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

namespace {
// The modifiers a chord is named with; AltGr only chose the character.
Qt::KeyboardModifiers chordModifiers(const QKeyEvent& event) {
    const auto mods = event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    return (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ? mods : Qt::KeyboardModifiers();
}
} // namespace

QAction* KestroCommands::itemFor(const QKeyEvent& event) const {
    const auto mods = chordModifiers(event);
    if (!mods)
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

QAction* KestroCommands::itemByPlace(const QKeyEvent& event, bool inTerminal) const {
    const auto mods = chordModifiers(event);
    const std::optional<int> usKey = KeyNames::usKeyAt(event.nativeScanCode());
    if (!mods || !usKey || *usKey == unshifted(event.key()))
        return nullptr;
    const QKeyCombination chord(mods, Qt::Key(*usKey));
    // What the terminal keeps by the key's place is the program's by what
    // the key types (Ctrl with the German "+", where a US keyboard has "]").
    if (inTerminal && KeyNames::terminalKeeps(chord))
        return nullptr;
    for (QAction* a : items())
        if (a->shortcuts().contains(QKeySequence(chord)))
            return a;
    return nullptr;
}

bool KestroCommands::eventFilter(QObject* watched, QEvent* event) {
    // This filter sees every event of the application, and Qt's bar walks
    // its own ancestors again for each change of parent it is handed,
    // keeping a list of them that grows by one each time: handed every new
    // widget's (the views of a long reply are made by the thousand), each
    // widget made would cost more than the last. Only a change of the bar's
    // own line of parents concerns it.
    if (event->type() == QEvent::ParentChange && watched != this &&
        !(watched->isWidgetType() && static_cast<QWidget*>(watched)->isAncestorOf(this)))
        return false;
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
        // shell. A web page claims many chords before Qt's shortcuts see
        // them (a field's edit keys, Undo and Cut anywhere): an enabled
        // item's chord that reaches it runs the item instead, so the page
        // never sees it. Elsewhere only shifted symbols need finding their item.
        auto* terminal = qobject_cast<TerminalWidget*>(watched);
        if (terminal && TerminalKeys::keepsShortcut(*key, terminal->altAsMeta()))
            break;
        QAction* a = itemFor(*key);
        bool claimed = a && (terminal || unshifted(key->key()) != key->key() ||
                             (a->isEnabled() && inWebView(static_cast<QWidget*>(watched))));
        // Else a chord whose key this layout has elsewhere, found where a
        // US keyboard has it (Qt's shortcuts never match it); outside
        // terminals a disabled item leaves the key where it goes.
        if (!a) {
            a = itemByPlace(*key, terminal != nullptr);
            claimed = a && (terminal || a->isEnabled());
        }
        if (claimed) {
            // The override keeps the key from Qt's shortcuts; the press runs the item.
            if (event->type() == QEvent::KeyPress && a->isEnabled())
                a->trigger();
            event->accept();
            return true;
        }
        if (event->type() != QEvent::KeyPress)
            break;
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier && !keyboardInTerminal() && m_overlay) {
            showOverlay(true);
            return true;
        }
        // A menu's Alt+letter opens it, outside terminals (there Alt is the shell's Meta).
        if (QMenu* menu = mnemonicMenu(*key); menu && m_overlay && !keyboardInTerminal() && !isShowing()) {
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
