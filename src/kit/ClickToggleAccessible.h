#pragma once

class QAbstractButton;

namespace kestro::ClickToggleAccessible {

// Screen readers work `button`, a checkable button whose click is what
// acts (reports a choice, or flips a setting), as a check box or, when it
// is exclusive, a radio button: its toggle and press actions click it.
// The platform's own interface would toggle it without a click, showing
// it checked while nothing acted on it. Call it in the button's maker.
void apply(QAbstractButton* button);

} // namespace kestro::ClickToggleAccessible
