#pragma once

#include "chat/MarkdownBlock.h"

#include <QList>
#include <QStringView>

namespace kestro::MarkdownParser {

// Splits a reply into blocks, line by line: fenced code (backticks or
// tildes), headings, rules, quotes, pipe tables, lists with depth, number,
// task box and continuation lines, and paragraphs. Any prefix of a reply
// parses (an unclosed fence is code to the end, a table may have no rows),
// and nothing fails. Counts and comparisons are on user-perceived
// characters; whitespace is the tab and the Unicode space separators. The
// cost is linear in the text. Pure; safe on any thread.
QList<MarkdownBlock> blocks(QStringView text);

} // namespace kestro::MarkdownParser
