#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <span>

namespace kestro {

// Every command of the menu bar, by id. The menus, their handlers and the
// code that sets their titles and states name a command by this id, never
// by the title it shows, so a retitled item keeps working.
enum class CommandID {
    about,
    notificationHooks,
    quit,
    newInArea,
    newFile,
    newBrowserTab,
    newFolder,
    open,
    allProjects,
    openRecent,
    close,
    closeFolder,
    save,
    saveAll,
    saveAutomatically,
    undo,
    redo,
    cut,
    copy,
    paste,
    selectAll,
    find,
    findNext,
    findPrevious,
    toggleSidebar,
    viewTerminal,
    fullHeightTerminal,
    splitView,
    editSpace,
    showHiddenFiles,
    zoomIn,
    zoomOut,
    actualSize,
    terminalVisibility,
    newClaudeBeside,
    newClaudeChat,
    newShellBeside,
    newTerminalTab,
    toggleChatView,
    stylePane,
    killTerminal,
    nextTab,
    previousTab,
    nextEditorTab,
    previousEditorTab,
    openLocation,
    reloadPage,
    reveal,
    minimize,
    zoomWindow,
};

// One command as the menus show it.
struct CommandSpec {
    // Where the command acts: anywhere, or on text only (never in a
    // terminal, which keeps its Ctrl chord for the shell).
    enum class Reach { everywhere, text };
    enum class Kind {
        action,
        // Shows a checkmark; its handler reads the state the item was set to.
        checkable,
        // Opens a menu of its own, filled elsewhere (Open Recent).
        submenu,
    };

    CommandID id;
    // The id as text, stable across releases: the item's object name, by
    // which other views find it ("terminal.newShellBeside").
    const char* name;
    // The title it shows first; some items retitle themselves with the
    // state (Hide Sidebar reads Show Sidebar while the sidebar is hidden).
    const char* title;
    // The chord as other desktops write it; see bindings().
    const char* keys;
    Reach reach = Reach::everywhere;
    Kind kind = Kind::action;
    // Whether the focused area (terminal, editor, chat …) supplies what the
    // command does, rather than the window.
    bool byFocus = false;
    // Shown only in a project's own space app.
    bool folderAppOnly = false;
};

// One menu of the bar: its title and its commands in order, none standing
// for a separator.
struct MenuSpec {
    const char* title;
    QList<std::optional<CommandID>> entries;
};

namespace CommandTable {

// Every command, once, in the order of the enum.
std::span<const CommandSpec> rows();
const CommandSpec& row(CommandID id);
// The command whose name this is; none for an unknown name.
std::optional<CommandID> find(QStringView name);
QString name(CommandID id);

// The menu bar: "Kestro", File, Edit, View, Terminal, Go and Window.
const QList<MenuSpec>& menus();

// The chords a command's item answers to, the one it shows first. Ctrl
// stands where other desktops use CommandID; a chord a terminal keeps for the
// shell is shown with Shift added wherever the command works in terminals,
// its plain Ctrl form staying a second binding outside them. A text-only
// command keeps its own chord outside terminals and shows the shifted one
// while a terminal has the keyboard (where it is off), so that chord
// never reaches the shell either; none where the shifted chord is another
// command's own (Undo's Ctrl+Shift+Z is Redo's), so no two items show one
// chord. That other item keeps it from the shell.
QList<QKeySequence> bindings(const CommandSpec& row, bool keyboardInTerminal);

} // namespace CommandTable

} // namespace kestro
