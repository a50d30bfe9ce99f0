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

// Colour `index` (0–15) as a terminal on a dark background draws it: what
// programs mean by it when they pair it with another, black darkest and
// white lightest.
QColor standard(int index);

// The 16 colours as cell backgrounds in a pane of `background` and
// `foreground`, from their standard forms: `light`, where the darker of
// the pane's two colours reads (dark text on a green bar), and `dark`,
// where the lighter one does (white text on red). Colours already so are
// kept; black stays black.
struct Grounds {
    Colors light;
    Colors dark;
};
Grounds groundsFor(const QColor& background, const QColor& foreground);

// The index bold text is drawn in: the bright form (8–15) of colours 0–7,
// any other index unchanged.
constexpr int boldIndex(int index) { return index >= 0 && index < 8 ? index + 8 : index; }

} // namespace kestro::TerminalPalette
