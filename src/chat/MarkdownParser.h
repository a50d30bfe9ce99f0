#pragma once

#include "chat/MarkdownBlock.h"

#include <QList>
#include <QStringView>

#include <optional>

namespace kestro::MarkdownParser {

// Splits a reply into blocks, line by line: fenced code (backticks or
// tildes), headings, rules, quotes, pipe tables, lists with depth, number,
// task box and continuation lines, and paragraphs. Any prefix of a reply
// parses (an unclosed fence is code to the end, a table may have no rows),
// and nothing fails. Counts and comparisons are on user-perceived
// characters; whitespace is the tab and the Unicode space separators. The
// cost is linear in the text. Pure; safe on any thread.
QList<MarkdownBlock> blocks(QStringView text);

// Where a parse of a growing text can pick up again: `offset` is the start
// of the line after the last blank line that ended every pending block, and
// `count` the number of blocks before it. Whatever text is appended, the
// blocks of the longer text are the first `count` of these followed by the
// blocks of the longer text from `offset` on. Zero when there is no such
// line yet.
//
// When the text ends in a table, `offset` may instead be the start of its
// last line and `tableRows` set: block `count` is that table, still open,
// and a longer text's blocks are the first `count` of these followed by
// resumed() of the longer text from `offset` on, with the table cut to its
// first `tableRows` rows. So a table that streams in row by row costs the
// rows added, not the whole table again.
struct Resume {
    qsizetype offset = 0;
    qsizetype count = 0;
    std::optional<qsizetype> tableRows;
};
// blocks(text), and where a parse of a longer text may resume.
QList<MarkdownBlock> blocks(QStringView text, Resume& resume);
// The blocks of `text` when it goes on with the rows of `open` (a table
// whose header and separator came before): the first block is that table
// with the rows `text` adds.
QList<MarkdownBlock> resumed(QStringView text, MarkdownBlock::Table open, Resume& resume);

} // namespace kestro::MarkdownParser
