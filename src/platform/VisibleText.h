#pragma once

#include <QString>

namespace kestro::VisibleText {

// Text a person reads where it could deceive: names and paths in questions
// and rows. Some characters show nothing of themselves but change what the
// text around them looks like: controls (C0, DEL, C1: line breaks, tabs),
// Unicode format characters (the bidirectional marks, embeddings, overrides
// and isolates, zero-width spaces and joiners, the byte-order mark, soft
// hyphens) and the line and paragraph separators.

// Whether `code` is one of them.
bool isHidden(char32_t code);
// Whether `text` holds one.
bool hasHidden(const QString& text);
// `text` with each of them written out as "<U+XXXX>", so that the reader
// sees where it stands and no line or direction of the text changes.
QString escaped(const QString& text);
// `text` set apart from the text around it (between FIRST STRONG ISOLATE and
// POP DIRECTIONAL ISOLATE), so that a right-to-left name cannot reorder the
// sentence it stands in. For text that holds no hidden character.
QString isolated(const QString& text);
// A name as it is shown in a row or a question: escaped, then isolated.
inline QString name(const QString& text) { return isolated(escaped(text)); }
// `text` between curly quotes, as it stands.
inline QString quoted(const QString& text) { return u'\u201C' + text + u'\u201D'; }
// A file's name as a list or a tab shows it: as it is, unless it holds a
// character that sets the direction of text (a mark, embedding, override
// or isolate), which can make it read as another name ("report<U+202E>txt.exe"
// shown as "reportexe.txt"); then as `name` shows it, every character in
// the order it is stored. Right-to-left letters alone keep their usual look.
QString fileName(const QString& text);

} // namespace kestro::VisibleText
