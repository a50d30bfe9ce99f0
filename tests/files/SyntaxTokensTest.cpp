#include "files/SyntaxHighlighter.h"

#include <gtest/gtest.h>

#include <random>

using namespace kestro;

namespace {

// Pieces that open, close and cut what runs over lines, for each language:
// block comments, multi-line strings, fences, quotes, escapes and breaks.
struct Sample {
    Language language;
    const char* start;
    QStringList pieces;
};

const Sample samples[] = {
    {Language::cFamily,
     "/* head */\n#include <a.h>\nint main(void) {\n    char* s = \"a // b\";\n    return f(0x1F) + 'c';\n}\n",
     {"/*", "*/", "\"", "'", "\\", "\n", "//", " x ", "int", "Foo(", "1.5e3", "\t", "/* c */", "\"s\"\n"}},
    {Language::python,
     "def f(x):\n    '''doc\n    more'''\n    return x # note\n\ns = \"a#b\"\n",
     {"'''", "\"\"\"", "'", "\"", "#", "\n", "\\", "def ", "print (", "True", " ", "x2", "\n\n"}},
    {Language::json,
     "{\n  \"key\": \"value\",\n  \"list\": [1, 2.5, true, null],\n  // note\n  \"o\": {\"a\": \"b\"}\n}\n",
     {"\"", ":", "//", "\n", "\\", "{", "}", " ", "true", "12", "\"k\": ", ","}},
    {Language::markdown,
     "# Title\n\nSome **bold** and *it* and `code`.\n\n```swift\nlet x = 1\n```\n\n- [x] item #tag\n> quote\n",
     {"```", "~~~", "`", "**", "*", "_", "# ", "\n", "> ", "- ", "[a](b)", "---\n", "https://x.y", "\n\n"}},
    {Language::javascript,
     "const a = `line\n${b}\nend`;\n// c\nlet s = 'x';\n/* block\n */ f(1);\n",
     {"`", "\\", "\n", "\\\n", "/*", "*/", "'", "\"", "//", "${", "}", " ", "Foo"}},
    {Language::html,
     "<div class=\"a\"\n  id='b'>\n<!-- note\n-->\n<p data-x=1>text</p>\n",
     {"<", ">", "\n", " ", "=", "\"", "'", "<!--", "-->", "class", "\t"}},
};

QString describe(const QList<SyntaxToken>& tokens, const QString& text) {
    QStringList out;
    for (const SyntaxToken& t : tokens)
        out << QStringLiteral("%1@%2:%3").arg(int(t.kind.kind)).arg(t.range.location).arg(text.mid(t.range.location, t.range.length));
    return out.join(u' ');
}

} // namespace

// An edit tokenizes only around itself, yet the tokens always equal those of
// the whole text tokenized anew: random insertions, deletions and
// replacements of the pieces that change what runs over lines.
TEST(SyntaxTokens, EditsGiveTheTokensOfTheWholeText) {
    for (const Sample& sample : samples) {
        std::mt19937 random(unsigned(sample.language) * 7919 + 1);
        QString text = QString::fromUtf8(sample.start);
        SyntaxTokens tokens(sample.language);
        tokens.tokenize(text);
        int followed = 0;
        for (int step = 0; step < 1500; ++step) {
            const auto pick = [&](qsizetype n) { return qsizetype(random() % quint32(n + 1)); };
            const qsizetype position = pick(text.size());
            const qsizetype removed = random() % 3 == 0 ? std::min(pick(6), text.size() - position) : 0;
            QString added;
            if (removed == 0 || random() % 2)
                for (int n = 1 + int(random() % 2); n > 0; --n)
                    added += sample.pieces[qsizetype(random() % quint32(sample.pieces.size()))];
            text.replace(position, removed, added);
            const std::optional<TokenRange> redone = tokens.update(text, position, removed, added.size(), 1 << 20);
            ASSERT_TRUE(redone) << "step " << step;
            ++followed;
            EXPECT_LE(redone->end(), text.size());
            const QList<SyntaxToken> whole = SyntaxHighlighter::tokens(text, sample.language);
            ASSERT_EQ(describe(tokens.tokens(), text), describe(whole, text))
                << "language " << int(sample.language) << ", step " << step << ", edit at " << position << " -"
                << removed << " +" << added.toStdString() << "\n"
                << text.toStdString();
            // Now and then the text grows long, and is cut back.
            if (text.size() > 3000) {
                text = QString::fromUtf8(sample.start);
                tokens.tokenize(text);
            }
        }
        EXPECT_EQ(followed, 1500);
    }
}

// An edit far from anything that runs over lines scans only its own
// neighbourhood; one that opens a comment over the rest of a long text gives
// up at the budget and leaves the tokens untouched, and after shift() no
// update is tried until the text is tokenized again.
TEST(SyntaxTokens, AnEditScansItsNeighbourhoodOrGivesUp) {
    QString text;
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral("int value%1 = %1; // row\n").arg(i);
    SyntaxTokens tokens(Language::cFamily);
    tokens.tokenize(text);
    const qsizetype middle = text.indexOf(QStringLiteral("value2500"));

    text.insert(middle, u'x');
    const std::optional<TokenRange> near = tokens.update(text, middle, 0, 1, 1000);
    ASSERT_TRUE(near);
    EXPECT_LT(near->length, 100);
    EXPECT_EQ(tokens.tokens(), SyntaxHighlighter::tokens(text, Language::cFamily));

    const QList<SyntaxToken> before = tokens.tokens();
    text.insert(middle, QStringLiteral("/*"));
    EXPECT_FALSE(tokens.update(text, middle, 0, 2, 1000));
    EXPECT_EQ(tokens.tokens(), before);
    EXPECT_TRUE(tokens.isExact());

    tokens.shift(middle, 0, 2);
    EXPECT_FALSE(tokens.isExact());
    EXPECT_FALSE(tokens.update(text, 0, 0, 0, 1 << 30));
    tokens.tokenize(text);
    EXPECT_TRUE(tokens.isExact());
    EXPECT_EQ(tokens.tokens(), SyntaxHighlighter::tokens(text, Language::cFamily));

    // Deep in a long line, the line's start lies further back than the
    // budget: it gives up without scanning there.
    QString line = QStringLiteral("int a;\n") + QStringLiteral("f(1), ").repeated(1000);
    SyntaxTokens inLine(Language::cFamily);
    inLine.tokenize(line);
    line.insert(5000, u'x');
    EXPECT_FALSE(inLine.update(line, 5000, 0, 1, 1000));
    EXPECT_TRUE(inLine.isExact());
}
