#pragma once

#include "app/shell/CommandContexts.h"
#include "app/shell/CommandTable.h"

#include <QKeySequence>
#include <QList>
#include <QMenuBar>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QAction;
class QMainWindow;
class QMenu;

namespace kestro {

class ClaudeAttention;
class Workspace;
class Zoom;

// The application's menu bar: "Kestro", File, Edit, View, Terminal, Go and
// Window, built from the command table (CommandTable). Each item is a
// command by id with one handler registered for that id: most act on the
// window's workspace or a process-wide service; the Edit commands ask the
// area the keyboard is in for theirs (CommandContexts). Each title, enabled
// state and checkmark follows the models' change signals, so the shortcut
// of a disabled item does nothing.
//
// Keys: Ctrl stands where other desktops use CommandID. While a terminal has
// the keyboard it keeps the control keys a shell needs (Ctrl+letter and
// Ctrl+Alt+letter, Ctrl+\ Ctrl+] Ctrl+[ …), so an item whose Ctrl chord a
// terminal keeps answers to it with Shift added everywhere, and shows that
// chord (Close is Ctrl+Shift+W); its Ctrl chord stays a second binding
// outside terminals. Undo, Redo, Cut and the find items act on text only:
// outside terminals they keep their Ctrl chords; while a terminal has the
// keyboard they have nothing to act on, so they are disabled and those whose
// Ctrl chord the terminal keeps show the Ctrl+Shift form (Cut is
// Ctrl+Shift+X there), leaving the Ctrl chord to the shell; where that form
// is another item's own chord (Undo's Ctrl+Shift+Z is Redo's, Find Next's
// Ctrl+Shift+G Find Previous's) the item shows none, so no two items show
// one chord. The find items act on the editor alone and are disabled
// wherever else the keyboard is (their chords then go to the focused
// widget). In a terminal an item's chord never reaches the shell, even
// while the item is disabled; in a web page an enabled item's chord never
// reaches the page, which would otherwise take some (a field's edit keys)
// before Qt's shortcuts see them.
// The chords an item shows and answers to are one list
// (CommandTable::bindings), so every chord a menu shows works where the
// keyboard is.
//
// The window has no menu row: where the desktop offers a global menu bar
// the menus go there; otherwise a menu button at the window's top right
// corner opens them, and the bar shows over the top of the window when Alt
// is pressed and released alone, on F10 or on a menu's Alt+letter (its
// File, Edit … open at once) while no terminal has the keyboard, and goes
// on Escape, a click elsewhere or a chosen item. Shortcuts work whether the
// menus show or not.
class KestroCommands : public QMenuBar {
    Q_OBJECT
public:
    struct Services {
        bool isFolderApp = false;
        ClaudeAttention* attention = nullptr;
        Zoom* zoom = nullptr;
        // Brings the host forward, starting it when it does not run.
        std::function<void()> openHome;
        // Shows a file selected in the file manager.
        std::function<void(const QString& path)> reveal;
        // Quits after asking, as closing the window does.
        std::function<void()> quit;
        std::function<void()> about;
    };

    KestroCommands(Workspace& workspace, Services services, QWidget* parent = nullptr);
    ~KestroCommands() override;

    // Puts the menus on `window`: its shortcuts work from then on, and the
    // bar shows as the desktop allows (see above).
    void attach(QMainWindow* window);

    // The item of a command; none for one this window does not show (All
    // Projects outside a space app). Each item's object name is its
    // command's name (CommandTable::name).
    QAction* action(CommandID id) const;
    // Whether a handler is registered for the command (for Open Recent: its
    // menu is there).
    bool handles(CommandID id) const;
    // Every item by its title as it reads now (the menus' own titles
    // excluded); "&" escapes are removed. For finding an item as a person
    // reads it; the menus themselves go by id.
    QAction* item(const QString& title) const;
    QList<QAction*> items() const;
    // The top-level menus in order.
    QList<QMenu*> menus() const;
    QMenu* openRecentMenu() const { return m_openRecent; }

    // Whether the bar shows over the window now (never with a global bar).
    bool isShowing() const;
    // The button in the window's corner that opens the menus; none with a
    // global bar or before attach().
    QAbstractButton* menuButton() const { return m_menuButton; }
    // The menus as one menu, as the menu button opens them.
    QMenu* mainMenu() const { return m_mainMenu; }

    // Recomputes every title, enabled state and checkmark.
    void refresh();

protected:
    // Filters the whole application: the menus' keys must work wherever the
    // keyboard is, terminals and web pages included, so they are met before
    // any widget sees them; and a press anywhere outside the bar hides it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void run(CommandID id);
    // The handlers by id (KestroCommandsHandlers.cpp).
    void on(CommandID id, std::function<void()> handler);
    void registerHandlers();
    void registerAppAndFileHandlers();
    void registerViewHandlers();
    void registerTerminalHandlers();
    void registerGoAndWindowHandlers();
    void toggleTerminal();
    void rebuildOpenRecent();
    void follow();
    void showOverlay(bool openFirstMenu);
    void placeMenuButton();
    // The menu whose title's mnemonic is this Alt+letter.
    QMenu* mnemonicMenu(const class QKeyEvent& event) const;
    void hideOverlay();
    // The item one of whose chords is the key pressed, a shifted symbol
    // ("}") also matching its key with Shift ("Ctrl+Shift+]").
    QAction* itemFor(const class QKeyEvent& event) const;
    // The item whose chord names the key a US keyboard has where this one
    // was pressed, when the layout has another there (Ctrl+Shift with the
    // German "+" key is Ctrl+Shift+]); none for what a terminal keeps.
    QAction* itemByPlace(const class QKeyEvent& event, bool inTerminal) const;
    // Sets the text items' chords and state for where the keyboard is now
    // (a menu or the bar taking it changes nothing).
    void followKeyboard(QWidget* focus);

    Workspace& m_workspace;
    Services m_services;
    QList<QMenu*> m_menus;
    QMenu* m_openRecent = nullptr;
    // By command, in the table's order.
    std::vector<QAction*> m_actions;
    std::vector<std::function<void()>> m_handlers;
    QList<QMetaObject::Connection> m_followed;
    QMetaObject::Connection m_focusFollow;
    QPointer<QMainWindow> m_window;
    QAbstractButton* m_menuButton = nullptr;
    QMenu* m_mainMenu = nullptr;
    bool m_overlay = false;
    bool m_altAlone = false;
    // The area that has the keyboard (the text items' chords and state
    // follow it); none before the menus first follow it.
    std::optional<CommandContext> m_keyboardContext;
};

} // namespace kestro
