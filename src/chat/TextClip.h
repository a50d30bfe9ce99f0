#pragma once

#include <QString>

namespace kestro::TextClip {

// How much of a long text a collapsed block shows (its first `limit` lines,
// then at most this many characters) and an expanded one. Characters are
// user-perceived characters (grapheme clusters).
constexpr qsizetype kCollapsedCharacters = 4000;
constexpr qsizetype kExpandedCharacters = 200000;

// Lines counted at line feeds: k line feeds make k + 1 lines.
qsizetype lineCount(const QString& text);
// The first `count` grapheme clusters of the text.
QString firstCharacters(const QString& text, qsizetype count);
// Whether the text is longer than a collapsed block shows.
bool isClipped(const QString& text, qsizetype limit);
// What the block shows: expanded, the first 200,000 characters; collapsed,
// the whole text when it fits, else its first `limit` lines cut to 4,000
// characters, without an ellipsis.
QString shown(const QString& text, qsizetype limit, bool expanded);

// The most of a reply or a message that is drawn, in UTF-16 units and in
// lines: every line of it is laid out on the main thread to know its
// height, so a text of megabytes would hold the window for seconds.
constexpr qsizetype kMostDrawnUnits = 1'000'000;
constexpr qsizetype kMostDrawnLines = 20'000;
// `text` as it is drawn: whole, or cut after a line (or inside the last one,
// between characters) and followed by a line that counts what is left out.
// A label, which lays its text out as a document, draws less.
QString drawn(const QString& text, qsizetype units = kMostDrawnUnits);

} // namespace kestro::TextClip
