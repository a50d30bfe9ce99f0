#pragma once

#include "platform/DynamicColor.h"

#include <QColor>
#include <QFont>

namespace kestro {

// The application's fixed colours and fonts: those that do not follow a
// project's space colour. Colours that differ between light and dark are
// DynamicColor values, resolved against the appearance they are drawn in.
namespace Theme {

// The brand colour (about #147CA3).
QColor brand();
// The colour of the application's mark, #C04638.
QColor mark();
// The ink of the mark where it stands on the mark colour itself, #F4F0EC.
QColor markInk();
// The colour to draw the mark in on a background: markInk() on the mark
// colour itself (each component within 0.01), otherwise white or #1D1D1F,
// whichever contrasts more (white on a tie).
QColor markInk(const QColor& background);

namespace Terminal {
// The terminal background of the default pane theme and of the seam:
// #F7F7F8 in the light appearance, #1A1A1C in the dark one.
DynamicColor background();
} // namespace Terminal

// The editor's and chat code blocks' highlighting colours, by token kind.
namespace Syntax {
DynamicColor keyword();
DynamicColor type();
DynamicColor function();
DynamicColor string();
DynamicColor number();
DynamicColor comment();
DynamicColor property();
DynamicColor tag();
DynamicColor marker();
DynamicColor codeBackground();
} // namespace Syntax

namespace Typography {
// The font of a markdown heading in the editor: 28 pt bold for level 1,
// 22 pt bold for 2, 18 pt semibold for 3, 15 pt semibold otherwise, times
// the editor's zoom.
QFont heading(int level);
} // namespace Typography

} // namespace Theme

} // namespace kestro
