#pragma once

#include "files/Language.h"
#include "files/SyntaxHighlighter.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QTextLayout>

namespace kestro {

// The look of the editor's text, as pure functions: the base font and the
// spacing of a language, the colour of a token kind, and the character
// formats that a block of text gets from the tokens over it. The formats are
// laid over the text (StyleLayer), never written into it.
namespace EditorStyler {

// What the formats of one call depend on besides the tokens.
struct Look {
    Language language = Language::plain;
    bool dark = false;
    // The editor area's zoom factor.
    double zoom = 1.0;
};

// The plain text's font: 13 × zoom monospaced for code, the 15 × zoom
// system font for prose (sizes in logical pixels).
QFont baseFont(Language language, double zoom);
// Space between lines and after paragraphs (fixed, never zoomed).
double lineSpacing(Language language);
double paragraphSpacing(Language language);
// Extra space above a Markdown heading of this level.
double spacingBeforeHeading(int level);

// Label colours of the text: the plain text, and the two dimmer greys.
QColor labelColor(bool dark);
QColor secondaryLabelColor(bool dark);
QColor tertiaryLabelColor(bool dark);
// The colour of a token kind.
QColor colour(TokenKind kind, bool dark);

// The formats, relative to `blockStart`, of the `blockLength` characters of a
// block, from the tokens that overlap it (sorted, as the highlighter gives
// them). Code gets colours only; Markdown also fonts and backgrounds.
QList<QTextLayout::FormatRange> blockFormats(const QList<SyntaxToken>& tokens, qsizetype blockStart,
                                             qsizetype blockLength, const Look& look);

// The mark of a misspelled word at [start, start + length) of a block.
QTextLayout::FormatRange misspelling(qsizetype start, qsizetype length, bool dark);

// The index of the first token that ends after `position`.
qsizetype firstTokenEndingAfter(const QList<SyntaxToken>& tokens, qsizetype position);

} // namespace EditorStyler
} // namespace kestro
