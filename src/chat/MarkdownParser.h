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
// When the text ends in a table or a list, `offset` may instead be the
// start of one of its last lines, and block `count` that table or list,
// still open: a longer text's blocks are the first `count` of these
// followed by resumed() of the longer text from `offset` on with reopened()
// of block `count`, the table or list as it stood before that line. So a
// table or list that streams in costs the lines added, not the whole block
// again. A table picks up at its last line, which may still grow into a
// row or end it (`tableRows`: its rows before that line). A list picks up
// at its last line too, or at the one before when that one holds a bar and
// may yet become a table's header (`listItems`: its items before that line,
// the last of them `lastItemText` long, before any continuation line).
struct Resume {
    qsizetype offset = 0;
    qsizetype count = 0;
    std::optional<qsizetype> tableRows;
    std::optional<qsizetype> listItems;
    qsizetype lastItemText = 0;
};
// blocks(text), and where a parse of a longer text may resume.
QList<MarkdownBlock> blocks(QStringView text, Resume& resume);
// The open table or list at `resume.count` (`block`, from the parse that
// gave `resume`) as it stood at `resume.offset`; none when that parse left
// none open, or `block` is not of its kind.
std::optional<MarkdownBlock> reopened(const MarkdownBlock& block, const Resume& resume);
// The blocks of `text` when it goes on from `open` (what reopened() gave):
// the first block is that table or list with what `text` adds to it.
QList<MarkdownBlock> resumed(QStringView text, MarkdownBlock open, Resume& resume);

} // namespace kestro::MarkdownParser
