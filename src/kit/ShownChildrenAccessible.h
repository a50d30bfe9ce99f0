#pragma once

class QWidget;

namespace kestro::ShownChildrenAccessible {

// Screen readers see of `container` only the child widgets that are not
// hidden: a hidden state, card or section leaves the accessibility tree
// instead of standing there at 0 × 0, and comes back when shown. Call it
// in the container's maker; an interface made for it before is replaced.
// The container keeps its plain role and name.
void apply(QWidget* container);

} // namespace kestro::ShownChildrenAccessible
