#pragma once

namespace kestro::ConsoleMotion {

// The spring of pane and tab drags and of the feedback they give: its
// response in seconds and its damping fraction.
inline constexpr double kDragResponse = 0.35;
inline constexpr double kDragDamping = 0.82;

// How long the panes of a tab take to settle after one comes, goes or
// moves: their terminals keep their grids until then and reflow once.
inline constexpr int kPaneSettleMs = 320;

// How long the console takes to grow to full height or back.
inline constexpr int kMaximizeMs = 320;

} // namespace kestro::ConsoleMotion
