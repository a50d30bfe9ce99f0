/*
 * Supplies fixed colours and heading fonts, made anew at each call. Nothing is kept here, so a
 * heading font fetched before a zoom change stays at its old size until heading() is called again.
 * The mark's colours are passed on from KestroGlyph.
 */
#include "kit/Theme.h"

#include "kit/FontSize.h"
#include "kit/Zoom.h"
#include "platform/ColorMath.h"
#include "shared/KestroGlyph.h"

#include <QFontDatabase>

#include <cmath>

namespace kestro::Theme {

namespace {

// Takes 0xRRGGBB: 0x1A1A1C gives red 26, green 26, blue 28, fully opaque.
QColor hex(unsigned rgb) { return QColor::fromRgb(QRgb(0xFF000000u | rgb)); }

DynamicColor dynamic(unsigned light, unsigned dark) { return {hex(light), hex(dark)}; }

} // namespace

QColor brand() { return QColor::fromRgbF(0.078f, 0.486f, 0.639f, 1.0f); }
QColor mark() { return KestroGlyph::color(); }
QColor markInk() { return KestroGlyph::ink(); }
QColor markInk(const QColor& background) { return KestroGlyph::ink(background); }

namespace Terminal {
DynamicColor background() { return dynamic(0xF7F7F8, 0x1A1A1C); }
} // namespace Terminal

namespace Syntax {
DynamicColor keyword() { return dynamic(0xA2306E, 0xF08DC0); }
DynamicColor type() { return dynamic(0x0F6A8F, 0x6CC6E8); }
DynamicColor function() { return dynamic(0x2F5BC0, 0x93B4FF); }
DynamicColor string() { return dynamic(0x9B4E0F, 0xE8B27D); }
DynamicColor number() { return dynamic(0x6A55B8, 0xB9A6F5); }
DynamicColor comment() { return dynamic(0x6E7681, 0x8B949E); }
DynamicColor property() { return dynamic(0x2D7A4F, 0x8FD3A8); }
// Follows keyword(), so a change there recolours tags too.
DynamicColor tag() { return keyword(); }
DynamicColor marker() { return dynamic(0x0F6A8F, 0x5DBBE0); }
// Translucent, to tint whatever lies beneath: black at alpha 13 (12.75 rounded) in light, white at
// 18 (17.85 rounded) in dark.
DynamicColor codeBackground() { return {QColor(0, 0, 0, int(std::lround(0.05 * 255))), QColor(255, 255, 255, int(std::lround(0.07 * 255)))}; }
} // namespace Syntax

namespace Typography {
QFont heading(int level) {
    // These values stand for level 4 and up and for any level out of range; level 3 changes just
    // the size.
    double size = 15;
    QFont::Weight weight = QFont::DemiBold;
    switch (level) {
    case 1: size = 28, weight = QFont::Bold; break;
    case 2: size = 22, weight = QFont::Bold; break;
    case 3: size = 18; break;
    default: break;
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // At a zoom of 1.5, level 2 comes to 33.
    FontSize::apply(font, size * Zoom::shared().level(Zoom::Area::editor));
    font.setWeight(weight);
    return font;
}
} // namespace Typography

} // namespace kestro::Theme
