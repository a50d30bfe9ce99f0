#pragma once

class QWidget;

namespace kestro {

class Workspace;

// The window's content until the project window's root layout exists: in
// a space app a placeholder above the project's console panel, which takes
// the height its editor fraction leaves (all of it while maximized) and
// shows while the console is visible, with Ctrl+J (Ctrl+Shift+J while a
// terminal has the keyboard) showing or hiding it; in the host a
// placeholder that offers "Open…".
namespace ConsoleArrangement {
QWidget* make(Workspace& workspace, bool isSpaceApp, QWidget* window);
} // namespace ConsoleArrangement

} // namespace kestro
