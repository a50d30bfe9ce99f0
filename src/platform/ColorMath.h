#pragma once

#include <QColor>
#include <QString>

namespace kestro::ColorMath {

// Each sRGB component (1 − f) × from + f × to, alpha likewise; `f` is held
// to 0…1.
QColor blend(const QColor& from, const QColor& to, double f);

// The WCAG 2.0 relative luminance of a colour's sRGB components: 0 for
// black (and for an invalid colour), 1 for white.
double relativeLuminance(const QColor& color);

// The WCAG 2.0 contrast ratio of two colours' sRGB components, 1 to 21,
// whichever is lighter.
double contrast(const QColor& a, const QColor& b);

// Ink for text or a glyph on `background`: the dark ink sRGB (29, 29, 31)
// when white has the lower contrast against it, white otherwise (white on
// a tie).
QColor inkOn(const QColor& background);

// `ink` drawn over an opaque `background`: an opaque colour.
QColor over(const QColor& ink, const QColor& background);

// `ink` as drawn over `background` (composited when translucent), moved
// toward white when it is the lighter of the two and toward black
// otherwise (hue kept) by the least step that reaches a contrast of `ratio`
// against `background`; white or black themselves when nothing less does.
// Opaque.
QColor reaching(const QColor& ink, const QColor& background, double ratio);

// As `reaching`, but toward the other end when the nearer one cannot reach
// `ratio` (light text on a light background turns dark rather than stay
// unreadable), and toward whichever end gives the more contrast when
// neither can. Ink the colour of its background counts as the lighter.
QColor readableOn(const QColor& ink, const QColor& background, double ratio);

// `ink` moved toward `background` by `f` (0…1), or by less where that
// would bring it under a contrast of `ratio`; unchanged when it is under
// that already. For faint text that must still read.
QColor fadedToward(const QColor& ink, const QColor& background, double f, double ratio);

// The colour with its brightness (HSB) moved by `amount`, clamped to 0...1;
// hue, saturation and alpha kept. An invalid colour comes back unchanged.
QColor lighter(const QColor& color, double amount);

// Six uppercase hexadecimal digits of the sRGB components, each cut toward
// zero after multiplying by 255; "000000" for an invalid colour.
QString hexString(const QColor& color);

} // namespace kestro::ColorMath
