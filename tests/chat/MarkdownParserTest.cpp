#include "chat/MarkdownParser.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kestro;

namespace {

QString quoted(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// The blocks as one line: p "…" | h2 "…" | list(0 - "a", 1 3. [x] "b") |
// quote "…" | code lang "…" | table[a|b](1|2)(3) | rule
QString describe(const QList<MarkdownBlock>& blocks) {
    QStringList parts;
    for (const MarkdownBlock& block : blocks) {
        if (const auto* p = block.as<MarkdownBlock::Paragraph>()) {
            parts << "p " + quoted(p->text);
        } else if (const auto* h = block.as<MarkdownBlock::Heading>()) {
            parts << QStringLiteral("h%1 ").arg(h->level) + quoted(h->text);
        } else if (const auto* l = block.as<MarkdownBlock::List>()) {
            QStringList items;
            for (const MarkdownBlock::ListItem& item : l->items) {
                QString s = QString::number(item.depth) + ' ' + item.marker.value_or("-");
                if (item.checked)
                    s += *item.checked ? " [x]" : " [ ]";
                items << s + ' ' + quoted(item.text);
            }
            parts << "list(" + items.join(", ") + ')';
        } else if (const auto* q = block.as<MarkdownBlock::Quote>()) {
            parts << "quote " + quoted(q->text);
        } else if (const auto* c = block.as<MarkdownBlock::Code>()) {
            parts << "code " + c->language.value_or("-") + ' ' + quoted(c->text);
        } else if (const auto* t = block.as<MarkdownBlock::Table>()) {
            QString s = "table[" + t->header.join('|') + ']';
            for (const QStringList& row : t->rows)
                s += '(' + row.join('|') + ')';
            parts << s;
        } else {
            parts << "rule";
        }
    }
    return parts.join(" | ");
}

QString parsed(const QString& text) { return describe(MarkdownParser::blocks(text)); }

} // namespace

TEST(MarkdownParser, Cases) {
    struct Case {
        const char* input;
        const char* blocks;
    };
    const Case cases[] = {
        // Paragraphs and blank lines.
        {"", ""},
        {"\n  \n\t\n", ""},
        {"one\ntwo", R"(p "one\ntwo")"},
        {"one\n\n\ntwo", R"(p "one" | p "two")"},
        {"  indented\nline", R"(p "  indented\nline")"},
        {"a\r\nb\r\n", R"(p "a\nb")"},
        {"text\n---", R"(p "text" | rule)"},
        {"text\n===", R"(p "text\n===")"},
        // Fences.
        {"```js\nlet a\n\n# not a heading\n- not an item", R"(code js "let a\n\n# not a heading\n- not an item")"},
        {"```\na\n````\nafter", R"(code - "a" | p "after")"},
        {"````\na\n```\nb", R"(code - "a\n```\nb")"},
        {"```\n``` word\n```", R"(code - "``` word")"},
        {"~~~ py\nx\n```\n~~~~", R"(code py "x\n```")"},
        {"```\n```", R"(code - "")"},
        {"``` swift ui \nx\n```", R"(code swift ui "x")"},
        {"para\n```\ncode\n```\nmore", R"(p "para" | code - "code" | p "more")"},
        {"``not a fence``", R"(p "``not a fence``")"},
        // Headings.
        {"#", R"(h1 "")"},
        {"# Title #", R"(h1 "Title")"},
        {"  ### ## Deep ###", R"(h3 "Deep")"},
        {"###### six", R"(h6 "six")"},
        {"####### seven", R"(p "####### seven")"},
        {"#5 not", R"(p "#5 not")"},
        {"#\tTab", "p \"#\tTab\""},
        {"text\n# Head\nmore", R"(p "text" | h1 "Head" | p "more")"},
        // Rules.
        {"- - -", "rule"},
        {"***", "rule"},
        {"_ _ _ _", "rule"},
        {"--", R"(p "--")"},
        {"-*-", R"(p "-*-")"},
        {"**bold**", R"(p "**bold**")"},
        // Quotes.
        {"> a\n>b\nplain", R"(quote "a\nb\nplain")"},
        {"> a\n- item", R"(quote "a" | list(0 - "item"))"},
        {"> > nested", R"(quote "> nested")"},
        {"para\n> q", R"(p "para" | quote "q")"},
        // Tables.
        {"a | b\n--|--\n1 | 2\n\nafter", R"(table[a|b](1|2) | p "after")"},
        {"| a | b |\n|:--|--:|\n| 1 |\n| 2 | 3 | 4 |", R"(table[a|b](1)(2|3|4))"},
        {"a | b\n|---|---|", R"(table[a|b])"},
        {"a | b\nnot a separator", R"(p "a | b\nnot a separator")"},
        {"x | y\n---", R"(table[x|y])"},
        {"a|b\n-|-\n|\nplain", R"(table[a|b]() | p "plain")"},
        {"a|b\n-\t|-", "p \"a|b\\n-\t|-\""},
        {"a | `b|c`\n--|--", R"(table[a|`b|c`])"},
        // Lists.
        {"- a\n  more\n- b", R"(list(0 - "a more", 0 - "b"))"},
        {"- a\nplain", R"(list(0 - "a") | p "plain")"},
        {"- a\n\n- b", R"(list(0 - "a") | list(0 - "b"))"},
        {"- a\n  - b\n\t- c\n          - d", R"(list(0 - "a", 1 - "b", 2 - "c", 4 - "d"))"},
        {"1) one\n22. two\n333. three", R"(list(0 1. "one", 0 22. "two", 0 333. "three"))"},
        {"1234. four", R"(p "1234. four")"},
        {"1.no space", R"(p "1.no space")"},
        {"- [x] done\n- [ ] open\n- [X] also", R"(list(0 - [x] "done", 0 - [ ] "open", 0 - [x] "also"))"},
        {"- [ ]", R"(list(0 - "[ ]"))"},
        {"* word", R"(list(0 - "word"))"},
        {"-word", R"(p "-word")"},
        {"- ", R"(list(0 - ""))"},
        {"-  two spaces", R"(list(0 - " two spaces"))"},
        {"7. seven\n3. three", R"(list(0 7. "seven", 0 3. "three"))"},
        {"para\n- item", R"(p "para" | list(0 - "item"))"},
        {"+ plus", R"(list(0 - "plus"))"},
        // Characters beyond ASCII are counted as a person sees them.
        {"#\u0301 accent", "p \"#\u0301 accent\""},
        {"\u0663. arabic three", "list(0 \u0663. \"arabic three\")"},
        {"-\u00a0nbsp", "p \"-\u00a0nbsp\""},
        {"\u3000# wide space", R"(h1 "wide space")"},
        {"``\u0300`\nx", "p \"``\u0300`\\nx\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parsed(QString::fromUtf8(c.input)), QString::fromUtf8(c.blocks)) << c.input;
}

namespace {

// The blocks of `text` from a prefix's parse on: the blocks before its
// resume point, then the rest parsed from there (going on with an open
// table's rows or list's items).
QList<MarkdownBlock> resumedFrom(QStringView text, const QList<MarkdownBlock>& prefix,
                                 const MarkdownParser::Resume& resume) {
    QList<MarkdownBlock> out = prefix.first(resume.count);
    std::optional<MarkdownBlock> open;
    if (resume.tableRows || resume.listItems) {
        open = MarkdownParser::reopened(prefix.at(resume.count), resume);
        EXPECT_TRUE(open);
    }
    if (!open)
        return out + MarkdownParser::blocks(text.mid(resume.offset));
    MarkdownParser::Resume ignored;
    return out + MarkdownParser::resumed(text.mid(resume.offset), std::move(*open), ignored);
}

} // namespace

// A reply as it streams in: every prefix parses, and the blocks before the
// place a prefix's parse names as its resume point stay as they are in the
// whole reply, with the rest parsed from there on.
TEST(MarkdownParser, EveryPrefixOfAReplyParses) {
    QFile file(QStringLiteral(KESTRO_FIXTURES_DIR "/chat/markdown-reply.md"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString reply = QString::fromUtf8(file.readAll());
    ASSERT_GT(reply.size(), 1000);
    const QList<MarkdownBlock> whole = MarkdownParser::blocks(reply);
    qsizetype resumed = 0;
    for (qsizetype n = 0; n <= reply.size(); ++n) {
        MarkdownParser::Resume resume;
        const QList<MarkdownBlock> blocks = MarkdownParser::blocks(QStringView(reply).left(n), resume);
        if (n > 0 && !reply.left(n).trimmed().isEmpty()) {
            ASSERT_FALSE(blocks.isEmpty()) << n;
        }
        // A parse of the whole reply may pick up where the prefix says.
        ASSERT_LE(resume.count, blocks.size());
        ASSERT_EQ(resumedFrom(reply, blocks, resume), whole) << n;
        resumed = std::max(resumed, resume.count);
    }
    EXPECT_GT(resumed, 5);
    // Carriage returns, a table ended by a blank line, a fence with blank
    // lines, the line after a blank line not yet complete, tables ended by
    // a line without a bar, a heading or the end, with rows of any length,
    // and lists with continuation lines, items that become a table's header
    // or a rule, numbers that grow, and lists ended by every kind of block.
    for (const QString& text :
         {QStringLiteral("a\r\n\r\n| x | y |\r\n|---|---|\r\n| 1 | 2 |\r\n\r\n| 3 | 4 |\r\nend"),
          QStringLiteral("```\ncode\n\nmore\n```\n\n- item\n\n  - next\n\n>q\n\n>r"),
          QStringLiteral("Intro\n| a | b |\n|---|---|\n| 1 | 2 |\n| 3 |\n4 | 5 | 6\nplain\nx | y\n|-|\n| z |\n# h\n|q|\n|-|\n|w|"),
          QStringLiteral("- a\n  cont\n\tmore\n- b | c\n|---|\n| d |\n- e\r\n- f | g\n- h\n\n1. x\n2) y\n   more\n10. z\n"
                         "---\n- last\n-\n- [x] done\n  * deep | bar\n  * deeper"),
          QStringLiteral("* one\n* two\nplain\n- three\n  - four\n> q\n- five\n# h\n- six\n```\ncode\n```\n- [ ] box\n"
                         "| x | y |\n|-|-|\n- after\n    \n- end")}) {
        const QList<MarkdownBlock> all = MarkdownParser::blocks(text);
        for (qsizetype n = 0; n <= text.size(); ++n) {
            MarkdownParser::Resume resume;
            const QList<MarkdownBlock> blocks = MarkdownParser::blocks(QStringView(text).left(n), resume);
            ASSERT_EQ(resumedFrom(text, blocks, resume), all) << n << " " << text.toStdString();
        }
    }
    // A table streaming in picks up at its last line, which may still grow:
    // the rows before it are not parsed again.
    {
        const QString text = QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4");
        MarkdownParser::Resume resume;
        const QList<MarkdownBlock> blocks = MarkdownParser::blocks(text, resume);
        EXPECT_EQ(resume.offset, text.indexOf(u"| 3"));
        EXPECT_EQ(resume.count, 0);
        EXPECT_EQ(resume.tableRows, 1);
        ASSERT_EQ(blocks.size(), 1);
        EXPECT_EQ(blocks[0].as<MarkdownBlock::Table>()->rows.size(), 2);
        // Not before its separator line is complete.
        MarkdownParser::blocks(u"| a | b |\n|---|---", resume);
        EXPECT_FALSE(resume.tableRows);
    }
    // So does a list, from the line before its last when that one holds a
    // bar, with its last item as it stood before.
    {
        const QString text = QStringLiteral("Intro\n\n- a\n  more\n- b");
        MarkdownParser::Resume resume;
        const QList<MarkdownBlock> blocks = MarkdownParser::blocks(text, resume);
        EXPECT_EQ(resume.offset, text.indexOf(u"- b"));
        EXPECT_EQ(resume.count, 1);
        EXPECT_EQ(resume.listItems, 1);
        ASSERT_EQ(blocks.size(), 2);
        EXPECT_EQ(*MarkdownParser::reopened(blocks[1], resume),
                  (MarkdownBlock{MarkdownBlock::List{{{0, {}, {}, "a more"}}}}));
        const QString barred = QStringLiteral("- a\n  more\n- b | c\n");
        const QList<MarkdownBlock> before = MarkdownParser::blocks(barred, resume);
        EXPECT_EQ(resume.offset, barred.indexOf(u"- b"));
        EXPECT_EQ(*MarkdownParser::reopened(before[0], resume), (MarkdownBlock{MarkdownBlock::List{{{0, {}, {}, "a more"}}}}));
        MarkdownParser::blocks(QStringView(barred).left(barred.indexOf(u"  more") + 3), resume);
        EXPECT_EQ(*MarkdownParser::reopened(MarkdownParser::blocks(barred.left(barred.indexOf(u"  more") + 3))[0], resume),
                  (MarkdownBlock{MarkdownBlock::List{{{0, {}, {}, "a"}}}}));
    }
    // An unclosed fence is code to the end; a table without rows is a table.
    const QList<MarkdownBlock> open = MarkdownParser::blocks(u"Run:\n```sh\nmake\n");
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(*open[1].as<MarkdownBlock::Code>(), (MarkdownBlock::Code{"sh", "make\n"}));
    const QList<MarkdownBlock> table = MarkdownParser::blocks(u"| a | b |\n|---|");
    ASSERT_EQ(table.size(), 1);
    EXPECT_EQ(*table[0].as<MarkdownBlock::Table>(), (MarkdownBlock::Table{{"a", "b"}, {}}));
}

namespace {

// The block kinds of `cmark-gfm --to xml -e table` for `text`, in the same
// words describe() uses (only the kinds, as the two tell texts apart in
// their own ways).
QString cmarkKinds(const QString& text) {
    const test::ProcessResult result =
        test::run(QStringLiteral("cmark-gfm"), {"-e", "table", "--to", "xml"}, QProcessEnvironment::systemEnvironment(),
                  30000, text.toUtf8());
    QStringList kinds;
    for (const QByteArray& raw : result.out.split('\n')) {
        const QByteArray line = raw.trimmed();
        // Top-level blocks sit two spaces in.
        if (!raw.startsWith("  <") || raw.startsWith("   ") || line.startsWith("</"))
            continue;
        const QByteArray tag = line.mid(1, line.indexOf(line.contains(' ') ? ' ' : '>') - 1);
        if (tag == "heading")
            kinds << "h" + QString::fromLatin1(line.mid(line.indexOf("level=\"") + 7, 1));
        else if (tag == "code_block")
            kinds << "code";
        else if (tag == "thematic_break")
            kinds << "rule";
        else if (tag == "block_quote")
            kinds << "quote";
        else if (tag == "paragraph")
            kinds << "p";
        else
            kinds << QString::fromLatin1(tag);
    }
    return kinds.join(' ');
}

QString ourKinds(const QString& text) {
    QStringList kinds;
    for (const QString& part : describe(MarkdownParser::blocks(text)).split(" | ")) {
        const QString kind = part.section(QRegularExpression("[ ([]"), 0, 0);
        kinds << kind;
    }
    return kinds.join(' ');
}

} // namespace

// Where this parser and CommonMark with tables agree by design, they split
// the same texts into the same blocks.
TEST(MarkdownParser, AgreesWithCommonMarkWhereBothMeanTheSame) {
    if (QStandardPaths::findExecutable(QStringLiteral("cmark-gfm")).isEmpty())
        GTEST_SKIP() << "cmark-gfm is not installed";
    const char* const texts[] = {
        "```python extra words\nprint(1)\n````\nafter",
        "## Title ##",
        "#5 hash\n\n####### seven",
        "* * *\n\n- - -\n\n_ _ _",
        "> with space\n\n>without",
        "- dash\n\n* star\n\n+ plus\n\n1) paren",
        "first\n\nsecond\n\n\nthird",
        "| a | b |\n| --- | :-: |\n| 1 | 2 |\n| 3 | 4 |",
        "# Heading\nparagraph\n```\ncode\n```\n> quote\n\n- item\n\n---",
    };
    for (const char* text : texts) {
        const QString input = QString::fromUtf8(text);
        EXPECT_EQ(ourKinds(input), cmarkKinds(input)) << text;
    }
}
