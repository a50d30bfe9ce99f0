#include "chat/MarkdownParser.h"

#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

#include <algorithm>

namespace kestro::MarkdownParser {

namespace {

bool isWhitespace(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// The user-perceived characters of one line: a line of ASCII text has a
// boundary between any two code units, any other line asks the boundary
// finder, once, when first needed.
class Graphemes {
public:
    explicit Graphemes(QStringView text) : text(text) {
        m_ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    }

    bool boundary(qsizetype i) const {
        if (m_ascii || i <= 0 || i >= text.size())
            return true;
        if (!m_finder)
            m_finder.emplace(QTextBoundaryFinder::Grapheme, text.data(), text.size());
        m_finder->setPosition(i);
        return m_finder->isAtBoundary();
    }
    qsizetype next(qsizetype i) const {
        if (m_ascii)
            return i + 1;
        qsizetype j = i + 1;
        while (j < text.size() && !boundary(j))
            ++j;
        return j;
    }

    QStringView text;

private:
    bool m_ascii = true;
    mutable std::optional<QTextBoundaryFinder> m_finder;
};

// A piece [begin, end) of a line, at grapheme boundaries.
struct Span {
    const Graphemes* g;
    qsizetype begin;
    qsizetype end;

    QStringView view() const { return g->text.mid(begin, end - begin); }
    QString string() const { return view().toString(); }
    bool isEmpty() const { return begin >= end; }
    Span from(qsizetype i) const { return {g, std::min(i, end), end}; }

    // Whether the character at `i` is `c` alone (no mark joined to it).
    bool is(qsizetype i, char16_t c) const { return i < end && g->text[i] == c && g->boundary(i + 1); }
    bool isSpace(qsizetype i) const { return i < end && isWhitespace(g->text[i]) && g->boundary(i + 1); }
    // The end of the run of `c` that starts at `i`.
    qsizetype run(qsizetype i, char16_t c) const {
        while (is(i, c))
            ++i;
        return i;
    }
    bool contains(char16_t c) const {
        for (qsizetype i = g->text.indexOf(QChar(c), begin); i >= 0 && i < end; i = g->text.indexOf(QChar(c), i + 1))
            if (g->boundary(i) && g->boundary(i + 1))
                return true;
        return false;
    }
    Span trimmed() const {
        qsizetype b = begin;
        while (isSpace(b))
            ++b;
        qsizetype e = end;
        while (e > b && isWhitespace(g->text[e - 1]) && g->boundary(e - 1))
            --e;
        return {g, b, e};
    }
    // Strips `c` at both ends.
    Span stripped(char16_t c) const {
        const qsizetype b = run(begin, c);
        qsizetype e = end;
        while (e > b && g->text[e - 1] == c && g->boundary(e - 1))
            --e;
        return {g, b, e};
    }
};

struct Fence {
    char16_t character;
    qsizetype length;
};

std::optional<Fence> fenceMarker(const Span& line) {
    for (const char16_t c : {u'`', u'~'}) {
        const qsizetype length = line.run(line.begin, c) - line.begin;
        if (length >= 3)
            return Fence{c, length};
    }
    return std::nullopt;
}

bool closes(const Span& trimmed, const Fence& fence) {
    const qsizetype end = trimmed.run(trimmed.begin, fence.character);
    return end == trimmed.end && end - trimmed.begin >= fence.length;
}

std::optional<MarkdownBlock> heading(const Span& line) {
    const qsizetype hashes = line.run(line.begin, u'#');
    const qsizetype level = hashes - line.begin;
    if (level == 0 || level > 6)
        return std::nullopt;
    const Span rest = line.from(hashes);
    if (!rest.isEmpty() && !rest.is(rest.begin, u' '))
        return std::nullopt;
    const Span text = rest.trimmed().stripped(u'#').trimmed();
    return MarkdownBlock{MarkdownBlock::Heading{int(level), text.string()}};
}

bool isRule(const Span& line) {
    char16_t first = 0;
    int count = 0;
    for (qsizetype i = line.begin; i < line.end; i = line.g->next(i)) {
        if (line.is(i, u' '))
            continue;
        const QChar c = line.g->text[i];
        if (!first) {
            if ((c != u'-' && c != u'*' && c != u'_') || !line.g->boundary(i + 1))
                return false;
            first = c.unicode();
        } else if (!line.is(i, first)) {
            return false;
        }
        ++count;
    }
    return count >= 3;
}

bool isTableSeparator(const Span& raw) {
    const Span line = raw.trimmed();
    if (!line.contains(u'-'))
        return false;
    if (!line.contains(u'|') && !line.is(line.begin, u':') && !line.is(line.begin, u'-'))
        return false;
    for (qsizetype i = line.begin; i < line.end; ++i)
        if (!line.is(i, u'|') && !line.is(i, u'-') && !line.is(i, u':') && !line.is(i, u' '))
            return false;
    return true;
}

QStringList cells(const Span& raw) {
    Span line = raw.trimmed();
    if (line.is(line.begin, u'|'))
        ++line.begin;
    if (line.end > line.begin && line.g->text[line.end - 1] == u'|' && line.g->boundary(line.end - 1))
        --line.end;
    QStringList result;
    qsizetype start = line.begin;
    for (qsizetype i = line.begin; i < line.end; i = line.g->next(i)) {
        if (line.is(i, u'|')) {
            result.append(Span{line.g, start, i}.trimmed().string());
            start = i + 1;
        }
    }
    result.append(Span{line.g, start, line.end}.trimmed().string());
    return result;
}

// The end of the numeric character (a code point with a Unicode numeric
// value, alone in its grapheme) that starts at `i`, or `i` when there is none.
qsizetype numericEnd(const Span& line, qsizetype i) {
    if (i >= line.end)
        return i;
    const QStringView text = line.g->text;
    char32_t code = text[i].unicode();
    qsizetype end = i + 1;
    if (text[i].isHighSurrogate() && end < line.end && text[end].isLowSurrogate())
        code = QChar::surrogateToUcs4(text[i], text[end++]);
    if (code < 0x80)
        return code >= u'0' && code <= u'9' && line.g->boundary(end) ? end : i;
    if (u_getNumericValue(UChar32(code)) == U_NO_NUMERIC_VALUE || !line.g->boundary(end))
        return i;
    return end;
}

std::optional<MarkdownBlock::ListItem> listItem(const Span& line) {
    int width = 0;
    qsizetype i = line.begin;
    for (;; ++i) {
        if (line.is(i, u' '))
            width += 1;
        else if (line.is(i, u'\t'))
            width += 4;
        else
            break;
    }
    if (i >= line.end)
        return std::nullopt;
    MarkdownBlock::ListItem item;
    Span body = line;
    if ((line.is(i, u'-') || line.is(i, u'*') || line.is(i, u'+')) && line.is(i + 1, u' ')) {
        body = line.from(i + 2);
    } else {
        qsizetype digits = i;
        int count = 0;
        for (qsizetype next; (next = numericEnd(line, digits)) != digits; digits = next)
            ++count;
        if (count < 1 || count > 3)
            return std::nullopt;
        if (!(line.is(digits, u'.') || line.is(digits, u')')) || !line.is(digits + 1, u' '))
            return std::nullopt;
        item.marker = line.g->text.mid(i, digits - i).toString() + QLatin1Char('.');
        body = line.from(digits + 2);
    }
    const qsizetype b = body.begin;
    if (body.is(b, u'[') && body.is(b + 2, u']') && body.is(b + 3, u' ')) {
        if (body.is(b + 1, u' '))
            item.checked = false;
        else if (body.is(b + 1, u'x') || body.is(b + 1, u'X'))
            item.checked = true;
        if (item.checked)
            body = body.from(b + 4);
    }
    item.depth = std::min(width / 2, 4);
    item.text = body.string();
    return item;
}

// The lines of the text: split at line feeds, a carriage return before a
// line feed dropped; each line a view into the text.
QList<QStringView> lines(QStringView text) {
    QList<QStringView> result;
    qsizetype start = 0;
    for (qsizetype i = text.indexOf(u'\n'); i >= 0; i = text.indexOf(u'\n', start)) {
        const qsizetype end = i > start && text[i - 1] == u'\r' ? i - 1 : i;
        result.append(text.mid(start, end - start));
        start = i + 1;
    }
    result.append(text.mid(start));
    return result;
}

QString joined(const QList<QStringView>& lines) {
    qsizetype size = 0;
    for (const QStringView line : lines)
        size += line.size() + 1;
    QString text;
    text.reserve(size);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i)
            text += QLatin1Char('\n');
        text += lines[i];
    }
    return text;
}

} // namespace

QList<MarkdownBlock> blocks(QStringView text) {
    Resume ignored;
    return blocks(text, ignored);
}

namespace {

// The parse of `text`; with `open`, the text goes on with that table's rows
// or that list's items.
QList<MarkdownBlock> parse(QStringView text, Resume& resume, std::optional<MarkdownBlock> open) {
    resume = {};
    const QList<QStringView> all = lines(text);
    QList<MarkdownBlock> out;
    QList<QStringView> paragraph;
    QList<MarkdownBlock::ListItem> items;
    QList<QStringView> quote;
    const auto flush = [&] {
        if (!paragraph.isEmpty())
            out.append({MarkdownBlock::Paragraph{joined(paragraph)}});
        if (!items.isEmpty())
            out.append({MarkdownBlock::List{items}});
        if (!quote.isEmpty())
            out.append({MarkdownBlock::Quote{joined(quote)}});
        paragraph.clear();
        items.clear();
        quote.clear();
    };

    // The rows of a table from line `index` on. A table that runs to the
    // last line (which may still grow into a row, or end it) stays open: a
    // longer text picks up at that line with the rows before it.
    const auto rowsOf = [&](MarkdownBlock::Table table, qsizetype& index, qsizetype firstRow) {
        while (index < all.size()) {
            const Graphemes rg(all[index]);
            const Span row{&rg, 0, all[index].size()};
            if (!row.contains(u'|') || row.trimmed().isEmpty())
                break;
            table.rows.append(cells(row));
            ++index;
        }
        const qsizetype last = all.size() - 1;
        if (index >= last && last >= firstRow) {
            const qsizetype rows = table.rows.size() - (index > last ? 1 : 0);
            resume = {all[last].data() - text.data(), out.size(), rows};
        }
        out.append({std::move(table)});
    };

    qsizetype index = 0;
    if (open) {
        if (auto* table = std::get_if<MarkdownBlock::Table>(&open->value))
            rowsOf(std::move(*table), index, 0);
        else if (auto* list = std::get_if<MarkdownBlock::List>(&open->value))
            items = std::move(list->items);
    }
    // A list still open at the last line, which may still grow, can go on
    // from there; from the line before when that one holds a bar, since
    // the last may yet make it a table's header.
    const qsizetype last = all.size() - 1;
    const bool barBeforeLast = last > 0 && all[last - 1].contains(u'|');
    while (index < all.size()) {
        if (!items.isEmpty() && (index == last - 1 || (index == last && !barBeforeLast)))
            resume = {all[index].data() - text.data(), out.size(), std::nullopt, items.size(), items.last().text.size()};
        const Graphemes g(all[index]);
        const Span line{&g, 0, all[index].size()};
        const Span trimmed = line.trimmed();

        if (const auto fence = fenceMarker(trimmed)) {
            flush();
            const QString language = trimmed.from(trimmed.begin + fence->length).trimmed().string();
            QList<QStringView> code;
            ++index;
            while (index < all.size()) {
                const Graphemes cg(all[index]);
                if (closes(Span{&cg, 0, all[index].size()}.trimmed(), *fence))
                    break;
                code.append(all[index++]);
            }
            ++index; // the closing line, if any
            out.append({MarkdownBlock::Code{language.isEmpty() ? std::nullopt : std::optional(language), joined(code)}});
            continue;
        }
        if (trimmed.isEmpty()) {
            flush();
            // Nothing is pending, and no rule looks past this line: the
            // blocks so far stay whatever follows the next line's start.
            if (++index < all.size())
                resume = {all[index].data() - text.data(), out.size()};
            continue;
        }
        if (auto block = heading(trimmed)) {
            flush();
            out.append(std::move(*block));
            ++index;
            continue;
        }
        if (isRule(trimmed)) {
            flush();
            out.append({MarkdownBlock::Rule{}});
            ++index;
            continue;
        }
        if (trimmed.is(trimmed.begin, u'>')) {
            if (!paragraph.isEmpty() || !items.isEmpty())
                flush();
            Span rest = trimmed.from(trimmed.begin + 1);
            if (rest.is(rest.begin, u' '))
                ++rest.begin;
            quote.append(rest.view());
            ++index;
            continue;
        }
        if (index + 1 < all.size() && line.contains(u'|')) {
            const Graphemes next(all[index + 1]);
            if (isTableSeparator(Span{&next, 0, all[index + 1].size()})) {
                flush();
                index += 2;
                rowsOf(MarkdownBlock::Table{cells(line), {}}, index, index);
                continue;
            }
        }
        if (auto item = listItem(line)) {
            if (!paragraph.isEmpty() || !quote.isEmpty())
                flush();
            items.append(std::move(*item));
            ++index;
            continue;
        }
        if (!items.isEmpty() && (line.is(0, u' ') || line.is(0, u'\t'))) {
            items.last().text += QLatin1Char(' ');
            items.last().text += trimmed.view();
            ++index;
            continue;
        }
        if (!quote.isEmpty()) {
            quote.append(trimmed.view());
        } else {
            if (!items.isEmpty())
                flush();
            paragraph.append(line.view());
        }
        ++index;
    }
    flush();
    return out;
}

} // namespace

QList<MarkdownBlock> blocks(QStringView text, Resume& resume) { return parse(text, resume, std::nullopt); }

std::optional<MarkdownBlock> reopened(const MarkdownBlock& block, const Resume& resume) {
    if (const auto* table = block.as<MarkdownBlock::Table>(); table && resume.tableRows) {
        MarkdownBlock::Table open = *table;
        open.rows.resize(std::min(*resume.tableRows, open.rows.size()));
        return MarkdownBlock{std::move(open)};
    }
    if (const auto* list = block.as<MarkdownBlock::List>(); list && resume.listItems && *resume.listItems > 0
        && *resume.listItems <= list->items.size()) {
        MarkdownBlock::List open{list->items.first(*resume.listItems)};
        QString& text = open.items.last().text;
        text.truncate(resume.lastItemText);
        return MarkdownBlock{std::move(open)};
    }
    return std::nullopt;
}

QList<MarkdownBlock> resumed(QStringView text, MarkdownBlock open, Resume& resume) {
    return parse(text, resume, std::move(open));
}

} // namespace kestro::MarkdownParser
