/*
 * Keeps the commands of the menu bar in one table built at compile time, and answers questions
 * about it: a command by id or by name, the layout of the menus, and the chords an item binds. Ids
 * are also positions in the table, which the compile-time checks below guard, so a lookup by id is
 * a plain index while a lookup by name scans the rows. The menus refer to commands by id only;
 * titles, chords and flags come from the rows. Nothing here changes at run time: bindings() works
 * out its answer from the row and the keyboard's place each time it is called.
 */
#include "app/shell/CommandTable.h"

#include "platform/KeyNames.h"

#include <algorithm>
#include <array>

namespace kestro {

namespace {

using Reach = CommandSpec::Reach;
using Kind = CommandSpec::Kind;
// The last two fields of a row are bare booleans given by position; these names make them readable
// there. All Projects has to write !byFocus just to reach the field after it.
constexpr bool byFocus = true;
constexpr bool folderAppOnly = true;

// A row's position must equal its id's value in the enum, so a new command goes in at the same
// place in both. Fields left out at the end of a row take the defaults of CommandSpec. Names and
// keys are later read as Latin-1, one character per byte, so they have to stay plain ASCII; titles
// already hold characters beyond it, such as the ellipsis in "Open…", and can't be read that way.
constexpr std::array kCommandRows = {
    CommandSpec{CommandID::about,              "app.about",                "About Kestro",              ""},
    CommandSpec{CommandID::notificationHooks,  "app.notificationHooks",    "Claude Notification Hooks", "", Reach::everywhere, Kind::checkable},
    CommandSpec{CommandID::quit,               "app.quit",                 "Quit Kestro",               "Ctrl+Q"},
    CommandSpec{CommandID::newInArea,          "file.new",                 "New",                       "Ctrl+N"},
    CommandSpec{CommandID::newFile,            "file.newFile",             "New File…",                 ""},
    CommandSpec{CommandID::newBrowserTab,      "file.newBrowserTab",       "New Browser Tab",           "Ctrl+T"},
    CommandSpec{CommandID::newFolder,          "file.newFolder",           "New Folder…",               "Ctrl+Alt+Shift+N"},
    CommandSpec{CommandID::open,               "file.open",                "Open…",                     "Ctrl+O"},
    CommandSpec{CommandID::allProjects,        "file.allProjects",         "All Projects",              "Ctrl+Alt+Shift+O", Reach::everywhere, Kind::action, !byFocus, folderAppOnly},
    CommandSpec{CommandID::openRecent,         "file.openRecent",          "Open Recent",               "", Reach::everywhere, Kind::submenu},
    CommandSpec{CommandID::close,              "file.close",               "Close",                     "Ctrl+W"},
    CommandSpec{CommandID::closeFolder,        "file.closeFolder",         "Close Folder",              "Ctrl+Alt+Shift+W"},
    CommandSpec{CommandID::save,               "file.save",                "Save",                      "Ctrl+Alt+S"},
    CommandSpec{CommandID::saveAll,            "file.saveAll",             "Save All",                  "Ctrl+Alt+Shift+A"},
    CommandSpec{CommandID::saveAutomatically,  "file.saveAutomatically",   "Save Automatically",        "", Reach::everywhere, Kind::checkable},
    CommandSpec{CommandID::undo,               "edit.undo",                "Undo",                      "Ctrl+Z",       Reach::text,       Kind::action, byFocus},
    CommandSpec{CommandID::redo,               "edit.redo",                "Redo",                      "Ctrl+Shift+Z", Reach::text,       Kind::action, byFocus},
    CommandSpec{CommandID::cut,                "edit.cut",                 "Cut",                       "Ctrl+X",       Reach::text,       Kind::action, byFocus},
    CommandSpec{CommandID::copy,               "edit.copy",                "Copy",                      "Ctrl+C",       Reach::everywhere, Kind::action, byFocus},
    CommandSpec{CommandID::paste,              "edit.paste",               "Paste",                     "Ctrl+V",       Reach::everywhere, Kind::action, byFocus},
    CommandSpec{CommandID::selectAll,          "edit.selectAll",           "Select All",                "Ctrl+A",       Reach::everywhere, Kind::action, byFocus},
    CommandSpec{CommandID::find,               "edit.find",                "Find…",                     "Ctrl+F",       Reach::text,       Kind::action, byFocus},
    CommandSpec{CommandID::findNext,           "edit.findNext",            "Find Next",                 "Ctrl+G",       Reach::text,       Kind::action, byFocus},
    CommandSpec{CommandID::findPrevious,       "edit.findPrevious",        "Find Previous",             "Ctrl+Shift+G", Reach::text,       Kind::action, byFocus},
    CommandSpec{CommandID::toggleSidebar,      "view.toggleSidebar",       "Hide Sidebar",              "Ctrl+S"},
    CommandSpec{CommandID::viewTerminal,       "view.toggleTerminal",      "View Terminal",             "Ctrl+J"},
    CommandSpec{CommandID::fullHeightTerminal, "view.fullHeightTerminal",  "Full-Height Terminal",      "Ctrl+K"},
    CommandSpec{CommandID::splitView,          "view.splitView",           "Split View",                "Ctrl+Alt+\\"},
    CommandSpec{CommandID::editSpace,          "view.editSpace",           "Edit Space…",               "Ctrl+Alt+,"},
    CommandSpec{CommandID::showHiddenFiles,    "view.showHiddenFiles",     "Show Hidden Files",         "Ctrl+Shift+.", Reach::everywhere, Kind::checkable},
    CommandSpec{CommandID::zoomIn,             "view.zoomIn",              "Zoom In",                   "Ctrl+="},
    CommandSpec{CommandID::zoomOut,            "view.zoomOut",             "Zoom Out",                  "Ctrl+-"},
    CommandSpec{CommandID::actualSize,         "view.actualSize",          "Actual Size",               "Ctrl+0"},
    CommandSpec{CommandID::terminalVisibility, "terminal.visibility",      "Terminal Visibility",       ""},
    CommandSpec{CommandID::newClaudeBeside,    "terminal.newClaudeBeside", "New Claude Beside",         "Ctrl+\\"},
    CommandSpec{CommandID::newClaudeChat,      "terminal.newClaudeChat",   "New Claude Chat",           "Ctrl+Alt+J"},
    CommandSpec{CommandID::newShellBeside,     "terminal.newShellBeside",  "New Shell Beside",          "Ctrl+]"},
    CommandSpec{CommandID::newTerminalTab,     "terminal.newTab",          "New Terminal Tab",          ""},
    CommandSpec{CommandID::toggleChatView,     "terminal.toggleChatView",  "Show as Chat",              ""},
    CommandSpec{CommandID::stylePane,          "terminal.stylePane",       "Style Pane…",               ""},
    CommandSpec{CommandID::killTerminal,       "terminal.kill",            "Kill Terminal",             ""},
    CommandSpec{CommandID::nextTab,            "go.nextTab",               "Next Tab",                  "Ctrl+Tab"},
    CommandSpec{CommandID::previousTab,        "go.previousTab",           "Previous Tab",              "Ctrl+Shift+Tab"},
    CommandSpec{CommandID::nextEditorTab,      "go.nextEditorTab",         "Next Editor Tab",           "Ctrl+PgDown"},
    CommandSpec{CommandID::previousEditorTab,  "go.previousEditorTab",     "Previous Editor Tab",       "Ctrl+PgUp"},
    CommandSpec{CommandID::openLocation,       "go.openLocation",          "Open Location…",            "Ctrl+L"},
    CommandSpec{CommandID::reloadPage,         "go.reloadPage",            "Reload Page",               "Ctrl+R"},
    CommandSpec{CommandID::reveal,             "go.reveal",                "Reveal in File Manager",    "Ctrl+Alt+R"},
    CommandSpec{CommandID::minimize,           "window.minimize",          "Minimize",                  "Ctrl+M"},
    CommandSpec{CommandID::zoomWindow,         "window.zoom",              "Zoom",                      ""},
};

// Compares each row's id with its index while compiling. A row left out of the middle, doubled or
// swapped shifts an id off its index and stops the build, where row() would otherwise hand back
// another command's data.
constexpr bool commandsInEnumOrder() {
    for (std::size_t i = 0; i < kCommandRows.size(); ++i)
        if (static_cast<std::size_t>(kCommandRows[i].id) != i)
            return false;
    return true;
}
static_assert(commandsInEnumOrder(), "one row per command, in the enum's order");
// The order check alone would pass a table that lacks its last rows, since the rows present still
// match their indexes; the count catches that. It relies on zoomWindow being the enum's last
// member: a command added after it must take its place here, or its missing row goes unnoticed and
// row() would index past the end.
static_assert(kCommandRows.size() == static_cast<std::size_t>(CommandID::zoomWindow) + 1, "a row for every command");

} // namespace

namespace CommandTable {

// The span views the static table itself, so it and references to its rows stay valid for the life
// of the program.
std::span<const CommandSpec> rows() { return kCommandRows; }

// Indexes without a range check, so the id must be one of the enum's own values, not a number cast
// to it.
const CommandSpec& row(CommandID id) { return kCommandRows[static_cast<std::size_t>(id)]; }

// Matches the whole name, case included, and takes the first hit. The compile-time checks cover
// ids only: two rows given the same name would still build, and the later one could not be found
// here.
std::optional<CommandID> find(QStringView name) {
    for (const CommandSpec& r : kCommandRows)
        if (name == QLatin1StringView(r.name))
            return r.id;
    return std::nullopt;
}

QString name(CommandID id) { return QString::fromLatin1(row(id).name); }

const QList<MenuSpec>& menus() {
    using C = CommandID;
    // Built on the first call and shared by later ones, so the reference returned stays valid. An
    // empty {} becomes an empty optional, the separator. No check ties these lists to the table: a
    // command with a row but no entry here builds without complaint and is in no menu.
    static const QList<MenuSpec> bar{
        {"&Kestro", {C::about, {}, C::notificationHooks, {}, C::quit}},
        {"&File",
         {C::newInArea, C::newFile, C::newBrowserTab, C::newFolder, {}, C::open, C::allProjects, C::openRecent, {},
          C::close, C::closeFolder, {}, C::save, C::saveAll, C::saveAutomatically}},
        {"&Edit", {C::undo, C::redo, {}, C::cut, C::copy, C::paste, C::selectAll, {}, C::find, C::findNext, C::findPrevious}},
        {"&View",
         {C::toggleSidebar, C::viewTerminal, C::fullHeightTerminal, C::splitView, C::editSpace, {}, C::showHiddenFiles, {},
          C::zoomIn, C::zoomOut, C::actualSize, {}}},
        {"&Terminal",
         {C::terminalVisibility, C::newClaudeBeside, C::newClaudeChat, C::newShellBeside, C::newTerminalTab, {},
          C::toggleChatView, C::stylePane, {}, C::killTerminal}},
        {"&Go",
         {C::nextTab, C::previousTab, C::nextEditorTab, C::previousEditorTab, {}, C::openLocation, C::reloadPage, {},
          C::reveal}},
        {"&Window", {C::minimize, C::zoomWindow}},
    };
    return bar;
}

// The keyboard's place matters to text-only commands alone; others get the same list either way. A
// caller therefore has to ask again for the text-only ones when the keyboard enters or leaves a
// terminal.
QList<QKeySequence> bindings(const CommandSpec& row, bool keyboardInTerminal) {
    const QKeySequence keys(QString::fromLatin1(row.keys));
    // A row without a chord binds nothing, and leaving here keeps an empty sequence out of the
    // shifting and comparing below.
    if (keys.isEmpty())
        return {};
    const QKeySequence everywhere = KeyNames::everywhere(keys);
    if (row.reach == CommandSpec::Reach::text) {
        if (!keyboardInTerminal)
            return {keys};
        // Off in a terminal, the item holds its shifted chord only to keep
        // it from the shell. Where that chord is another item's own (Undo's
        // Ctrl+Shift+Z is Redo's), that item holds it already, and a menu
        // showing one chord for two items would be wrong.
        const bool taken = std::any_of(kCommandRows.begin(), kCommandRows.end(), [&](const CommandSpec& other) {
            // Compares parsed sequences, not their text, so the spelling of a chord doesn't
            // matter. The row itself is passed over because a chord that KeyNames::everywhere()
            // leaves as it is would match its own row and count as taken.
            return other.id != row.id && QKeySequence(QString::fromLatin1(other.keys)) == everywhere;
        });
        // Undo in a terminal: Ctrl+Z becomes Ctrl+Shift+Z, Redo's row holds that, and the list is
        // empty. A text-only command whose shifted chord no other row holds gets that one chord,
        // without its plain form.
        return taken ? QList<QKeySequence>{} : QList<QKeySequence>{everywhere};
    }
    // A chord that needs no shifting is listed once; falling through would bind the same sequence
    // twice.
    if (everywhere == keys)
        return {keys};
    // Order counts: swapping the two would leave both chords working but show the plain one in the
    // menu.
    return {everywhere, keys};
}

} // namespace CommandTable

} // namespace kestro
