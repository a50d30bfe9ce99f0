#pragma once

class QAction;

namespace kestro::MenuMarks {

// Marks a menu item that deletes or ends something: the menus it is in draw
// its text in the desktop's red, deepened or lightened until it reads on the
// menu (4.5:1), except while it is highlighted. Mark it once it is in its
// menus.
void markDestructive(QAction* action);
bool isDestructive(const QAction* action);

} // namespace kestro::MenuMarks
