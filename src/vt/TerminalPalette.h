#pragma once

#include <QColor>

#include <array>

namespace kestro::TerminalPalette {

// The least contrast, against the terminal's default background, of
// colours 1–7 and 9–15 (text), and of colour 8, the bright black that
// programs use for dim text and hints.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kDimContrast = 3.0;

using Colors = std::array<QColor, 16>;

// The 16 standard colours for text on `background`: a palette made for dark
// or for light backgrounds, whichever `background` is, each colour then
// lightened (on dark) or darkened (on light), its hue kept, until it reaches
// its least contrast against `background` where any shade can. Colour 0
// stays black.
Colors forBackground(const QColor& background);

// The index bold text is drawn in: the bright form (8–15) of colours 0–7,
// any other index unchanged.
constexpr int boldIndex(int index) { return index >= 0 && index < 8 ? index + 8 : index; }

} // namespace kestro::TerminalPalette
