#include "console/views/PaneMenu.h"

#include "console/ConsolePane.h"
#include "console/TerminalGroup.h"
#include "console/TerminalPanel.h"
#include "console/TerminalSession.h"
#include "kit/MenuMarks.h"
#include "vt/TerminalWidget.h"

#include <QMenu>
#include <QPointer>

namespace kestro {

namespace PaneMenu {

namespace {
TerminalWidget* terminalView(const std::weak_ptr<ConsolePane>& weak) {
    const auto pane = weak.lock();
    if (!pane)
        return nullptr;
    auto* session = qobject_cast<TerminalSession*>(pane->terminal());
    return session ? qobject_cast<TerminalWidget*>(session->view()) : nullptr;
}
} // namespace

QList<Action> actions(const std::shared_ptr<ConsolePane>& pane, TerminalPanel& panel) {
    QList<Action> list;
    const std::weak_ptr<ConsolePane> weak = pane;
    const QPointer<TerminalPanel> console = &panel;
    const bool isTerminal = pane->terminal() != nullptr;
    const bool isShell = isTerminal && pane->kind() == PaneKind::shell;
    if (isTerminal) {
        list.append({QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), false, false, [weak] {
                         if (auto* view = terminalView(weak))
                             view->copy();
                     }});
        list.append({QStringLiteral("Paste"), QStringLiteral("doc.on.clipboard"), false, false, [weak] {
                         if (auto* view = terminalView(weak))
                             view->paste();
                     }});
    }
    const auto toggle = [weak, console] {
        if (const auto p = weak.lock(); p && console)
            console->toggleView(p);
    };
    if (isTerminal && pane->kind() == PaneKind::claude)
        list.append({QStringLiteral("Show as Chat"), QStringLiteral("bubble.left.and.text.bubble.right"), false,
                     true, toggle});
    if (pane->chat())
        list.append({QStringLiteral("Show as Terminal"), QStringLiteral("terminal"), false, true, toggle});
    if (const auto group = panel.group(*pane); group && group->panes().size() >= 2)
        list.append({QStringLiteral("Move to New Tab"), QStringLiteral("rectangle.badge.plus"), false, isShell,
                     [weak, console] {
                         if (const auto p = weak.lock(); p && console)
                             console->moveToNewGroup(p);
                     }});
    list.append({QStringLiteral("Style…"), QStringLiteral("paintpalette"), false, true, [weak, console] {
                     if (const auto p = weak.lock()) {
                         if (console)
                             console->markFocused(*p);
                         p->setEditingStyle(true);
                     }
                 }});
    if (!pane->style().isPlainDefault() || pane->name())
        list.append({QStringLiteral("Reset Style"), QStringLiteral("arrow.counterclockwise"), false, false, [weak] {
                         if (const auto p = weak.lock())
                             p->resetStyle();
                     }});
    list.append({QStringLiteral("Use Style for New Panes"), QStringLiteral("square.on.square"), false, false, [weak] {
                     if (const auto p = weak.lock())
                         PaneStyle::setNewPaneDefault(p->style());
                 }});
    list.append({QStringLiteral("Close Pane"), QStringLiteral("xmark"), true, true, [weak, console] {
                     if (const auto p = weak.lock(); p && console)
                         console->closePane(p);
                 }});
    return list;
}

QMenu* menu(const std::shared_ptr<ConsolePane>& pane, TerminalPanel& panel, QWidget* parent) {
    auto* menu = new QMenu(parent);
    for (const Action& action : actions(pane, panel)) {
        if (action.startsSection && !menu->isEmpty())
            menu->addSeparator();
        QAction* item = menu->addAction(action.title);
        QObject::connect(item, &QAction::triggered, menu, action.run);
        if (action.isDestructive)
            MenuMarks::markDestructive(item);
    }
    return menu;
}

} // namespace PaneMenu

} // namespace kestro
