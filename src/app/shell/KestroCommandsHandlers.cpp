// What each command of the menu bar does, by id. Split from
// KestroCommands.cpp, which builds the menus from the command table and
// routes the keys.

#include "app/shell/KestroCommands.h"

#include "app/Workspace.h"
#include "app/shell/CommandContexts.h"
#include "app/shell/ZoomFocus.h"
#include "attention/ClaudeAttention.h"
#include "browser/BrowserTab.h"
#include "console/ConsolePane.h"
#include "console/TerminalGroup.h"
#include "console/TerminalPanel.h"
#include "files/EditorDocument.h"
#include "kit/Zoom.h"

#include <QApplication>
#include <QMainWindow>

namespace kestro {

// The id's numeric value is the index into m_handlers, with no bounds check, so the vector must
// already have its full size. Registering an id a second time replaces its earlier handler.
void KestroCommands::on(CommandID id, std::function<void()> handler) {
    m_handlers[static_cast<std::size_t>(id)] = std::move(handler);
}

// Sizes the table first, then fills it: the focus-driven commands from their table rows, then the
// fixed ones group by group. Because a later registration wins, a row marked byFocus that also
// gets a handler in one of the groups below would lose its focus lookup.
void KestroCommands::registerHandlers() {
    // Drops all earlier handlers and leaves one empty function per table row. Every CommandID
    // registered afterwards must therefore be smaller than the number of rows.
    m_handlers.assign(CommandTable::rows().size(), {});
    // The focused area supplies these: what the keyboard is in decides.
    for (const CommandSpec& row : CommandTable::rows())
        if (row.byFocus)
            on(row.id, [id = row.id] {
                // The lookup happens each time the command runs, not at registration, so it
                // follows the keyboard from widget to widget. When the focused area offers nothing
                // for this id, the command does nothing.
                if (const auto run = CommandContexts::handler(id, QApplication::focusWidget()))
                    run();
            });
    registerAppAndFileHandlers();
    registerViewHandlers();
    registerTerminalHandlers();
    registerGoAndWindowHandlers();
}

void KestroCommands::registerAppAndFileHandlers() {
    // This names the Workspace that m_workspace refers to, not a local object, so handlers
    // capturing it by reference stay valid after this function returns. They do need the workspace
    // to live as long as they can run.
    Workspace& ws = m_workspace;
    on(CommandID::about, [this] {
        if (m_services.about)
            m_services.about();
    });
    on(CommandID::notificationHooks, [this] {
        // The item's check is read as the wanted state, so it must already have flipped when this
        // runs. Qt flips a checkable action before it emits triggered.
        if (m_services.attention)
            m_services.attention->setHooksEnabled(action(CommandID::notificationHooks)->isChecked());
        // Runs even without an attention service, since the click has flipped the check by then
        // and no model change would follow to correct it.
        refresh();
    });
    on(CommandID::quit, [this] {
        if (m_services.quit)
            m_services.quit();
    });
    on(CommandID::newInArea, [&ws] { ws.newInFocusedArea(); });
    on(CommandID::newFile, [&ws] {
        if (ws.root())
            ws.createFile();
    });
    on(CommandID::newBrowserTab, [&ws] { ws.openTabs().openBrowserTab(); });
    on(CommandID::newFolder, [&ws] {
        if (ws.root())
            ws.createFolder();
    });
    on(CommandID::open, [&ws] { ws.presentOpenPanel(); });
    on(CommandID::allProjects, [this] {
        if (m_services.openHome)
            m_services.openHome();
    });
    // With the keyboard in the console this closes there and never touches an editor tab. Anywhere
    // else it closes the focused tab, or does nothing when there is none.
    on(CommandID::close, [&ws] {
        if (ws.focusArea() == FocusArea::Area::console)
            ws.terminal().closeFocused();
        else if (const auto tab = ws.focusedTab())
            ws.openTabs().close(*tab);
    });
    on(CommandID::closeFolder, [&ws] {
        if (ws.root())
            ws.closeFolder();
    });
    on(CommandID::save, [&ws] {
        // Goes by the active tab, not the focused one, so it also saves while the keyboard is
        // elsewhere. The isDocument test comes before document() is used, and other kinds of tab
        // are skipped.
        if (const auto tab = ws.openTabs().activeTab(); tab && tab->isDocument())
            tab->document()->save(EditorDocument::SaveIntent::user);
    });
    on(CommandID::saveAll, [&ws] { ws.saveAll(); });
    on(CommandID::saveAutomatically, [this] { m_workspace.setAutosaveEnabled(action(CommandID::saveAutomatically)->isChecked()); });
}

void KestroCommands::registerViewHandlers() {
    Workspace& ws = m_workspace;
    // Builds a handler from a Zoom member function: zoom(&Zoom::zoomIn) returns a closure that
    // calls zoomIn later. The closure copies the member pointer because the parameter is gone by
    // the time the command runs.
    auto zoom = [this](void (Zoom::*change)(Zoom::Area)) {
        return [this, change] {
            // The object goes through a plain local: GCC 12 with
            // -fsanitize=undefined loads a member-access object of a
            // pointer-to-member call on only the virtual path, so the
            // sanitizer build called zoomIn on a stray pointer.
            Zoom* const zoom = m_services.zoom;
            // The area is worked out at the moment of the call, so one command zooms whichever
            // area ZoomFocus then reports. Without a zoom service or an open root nothing happens.
            if (zoom && m_workspace.root())
                (zoom->*change)(ZoomFocus::area(m_workspace));
        };
    };
    on(CommandID::toggleSidebar, [&ws] {
        if (ws.root())
            ws.toggleSidebar();
    });
    on(CommandID::viewTerminal, [this] { toggleTerminal(); });
    on(CommandID::fullHeightTerminal, [&ws] {
        if (ws.root())
            ws.terminal().toggleMaximized();
    });
    on(CommandID::splitView, [&ws] {
        if (ws.root())
            ws.openTabs().toggleSplit();
    });
    on(CommandID::editSpace, [&ws] {
        if (!ws.root())
            return;
        // toggleSidebar flips the state, so it is called only while the sidebar is hidden; without
        // this test the command would hide a visible one.
        if (!ws.isSidebarVisible())
            ws.toggleSidebar();
        ws.setEditingSpace(true);
    });
    on(CommandID::showHiddenFiles, [this] { m_workspace.setShowHiddenFiles(action(CommandID::showHiddenFiles)->isChecked()); });
    on(CommandID::zoomIn, zoom(&Zoom::zoomIn));
    on(CommandID::zoomOut, zoom(&Zoom::zoomOut));
    on(CommandID::actualSize, zoom(&Zoom::reset));
}

// Shared by viewTerminal and terminalVisibility, so both commands act alike.
void KestroCommands::toggleTerminal() {
    if (!m_workspace.root())
        return;
    TerminalPanel& panel = m_workspace.terminal();
    if (panel.isVisible())
        panel.hide();
    else
        panel.show();
}

void KestroCommands::registerTerminalHandlers() {
    Workspace& ws = m_workspace;
    // Called once per kind at registration. The returned handler copies the kind and checks for an
    // open root on each run.
    auto addPane = [&ws](PaneKind kind) {
        return [&ws, kind] {
            if (ws.root())
                ws.terminal().addPane(kind);
        };
    };
    // Gives null both when no group is active and when the active group has no focused pane, so
    // callers need a single test. The returned shared pointer keeps the pane alive while a handler
    // works on it.
    auto focusedPane = [&ws]() -> std::shared_ptr<ConsolePane> {
        const auto group = ws.terminal().activeGroup();
        return group ? group->focusedPane() : nullptr;
    };
    on(CommandID::terminalVisibility, [this] { toggleTerminal(); });
    on(CommandID::newClaudeBeside, addPane(PaneKind::claude));
    on(CommandID::newClaudeChat, addPane(PaneKind::chat));
    on(CommandID::newShellBeside, addPane(PaneKind::shell));
    on(CommandID::newTerminalTab, [&ws] {
        if (ws.root())
            ws.terminal().newTab();
    });
    on(CommandID::toggleChatView, [&ws, focusedPane] {
        if (const auto pane = focusedPane())
            ws.terminal().toggleView(pane);
    });
    on(CommandID::stylePane, [focusedPane] {
        if (const auto pane = focusedPane())
            pane->setEditingStyle(true);
    });
    // Unlike close, this does not look at where the keyboard is: it closes in the terminal even
    // from an editor.
    on(CommandID::killTerminal, [&ws] { ws.terminal().closeFocused(); });
}

void KestroCommands::registerGoAndWindowHandlers() {
    Workspace& ws = m_workspace;
    // In the console these switch its tabs; with one tab they do nothing
    // (moving between the panes of a tab is no tab switch).
    const auto switchTab = [&ws](bool forward) {
        // The console case is settled by focus before its tabs are counted, so a console with a
        // single group does not fall through to switching editor tabs. For example, previousTab
        // passes false: an editor moves by -1, while a console with two groups calls cycle(false).
        if (ws.focusArea() != FocusArea::Area::console)
            ws.openTabs().selectAdjacentTab(forward ? 1 : -1);
        else if (ws.terminal().groups().size() >= 2)
            ws.terminal().cycle(forward);
    };
    on(CommandID::nextTab, [switchTab] { switchTab(true); });
    on(CommandID::previousTab, [switchTab] { switchTab(false); });
    // Skips the focus test in switchTab, so editor tabs can be changed while the keyboard is in
    // the console.
    on(CommandID::nextEditorTab, [&ws] { ws.openTabs().selectAdjacentTab(1); });
    on(CommandID::previousEditorTab, [&ws] { ws.openTabs().selectAdjacentTab(-1); });
    on(CommandID::openLocation, [&ws] {
        if (BrowserTab* browser = ws.visibleBrowser())
            browser->requestAddressFocus();
    });
    on(CommandID::reloadPage, [&ws] {
        BrowserTab* browser = ws.visibleBrowser();
        if (!browser)
            return;
        // One command serves both purposes: during a load it stops the page, otherwise it reloads
        // it.
        if (browser->isLoading())
            browser->triggerPageAction(BrowserTab::Action::stop);
        else
            browser->triggerPageAction(BrowserTab::Action::reload);
    });
    on(CommandID::reveal, [this] {
        const auto tab = m_workspace.openTabs().activeTab();
        // Only a document tab has a url to show here; with a browser tab active, or no tab, the
        // command does nothing.
        if (tab && tab->isDocument() && m_services.reveal)
            m_services.reveal(tab->document()->url());
    });
    on(CommandID::minimize, [this] {
        // The QPointer is null before a window is attached and again once that window is
        // destroyed, so this test covers both.
        if (m_window)
            m_window->showMinimized();
    });
    on(CommandID::zoomWindow, [this] {
        if (!m_window)
            return;
        // Running the command twice on a normal window maximizes it and then restores it.
        if (m_window->isMaximized())
            m_window->showNormal();
        else
            m_window->showMaximized();
    });
}

} // namespace kestro
