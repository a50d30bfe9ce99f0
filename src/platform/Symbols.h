#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace kestro::Symbols {

// Symbol names, as the rest of the code uses them ("folder.fill",
// "sparkles" ...), map to SVG files bundled from one open-licensed icon set
// (its licence sits beside the files in resources/icons/symbols). A name
// the registry does not know gets a neutral fallback glyph.

bool contains(const QString& name);
QStringList names();

// The resource path of the symbol's SVG (":/symbols/…"), the fallback's for
// an unknown name.
QString file(const QString& name);
QString fallbackFile();

// Draws the symbol in one colour, fitted into `rect` with its proportions
// kept and centred there. Safe on any thread.
void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color);

// The symbol as an icon for a button or a menu item, with `inset` (a
// fraction of its side) left clear around it. It is drawn afresh at each
// size and pixel ratio it is shown at, so it stays sharp on any screen.
QIcon icon(const QString& name, const QColor& color, qreal inset = 0);

} // namespace kestro::Symbols
