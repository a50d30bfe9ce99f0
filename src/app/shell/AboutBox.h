#pragma once

class QMessageBox;
class QWidget;

namespace kestro::AboutBox {

// Wide enough for its title "About Kestro" in a title bar.
inline constexpr int kMinimumWidth = 340;

// The About box: the application's icon, "Kestro" and its version, an OK
// button. Made, not shown; it deletes itself when closed.
QMessageBox* make(QWidget* parent);

} // namespace kestro::AboutBox
