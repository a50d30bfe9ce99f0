#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QWidget;

namespace kestro {

class ConsolePane;
class TerminalPanel;

// What the user can do with one console pane. actions() decides the
// entries, their order and sections each time the menu opens; menu()
// shows them wherever the pane's menu opens (the terminal's context menu,
// the chat area and the title row).
namespace PaneMenu {

struct Action {
    QString title;
    QString symbol;
    bool isDestructive = false;
    bool startsSection = false;
    std::function<void()> run;
};

QList<Action> actions(const std::shared_ptr<ConsolePane>& pane, TerminalPanel& panel);
// A new menu of the actions, a separator before each section that does not
// open the menu. The caller owns it.
QMenu* menu(const std::shared_ptr<ConsolePane>& pane, TerminalPanel& panel, QWidget* parent = nullptr);

} // namespace PaneMenu

} // namespace kestro
