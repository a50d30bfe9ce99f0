#include "files/DocumentTokens.h"
#include "files/EditorDocument.h"
#include "platform/FirstFrameGate.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTextCursor>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// Edits the document's text as the editor view does.
void replace(EditorDocument& doc, qsizetype position, qsizetype removed, const QString& text) {
    QTextCursor c(doc.textDocument());
    c.setPosition(int(position));
    c.setPosition(int(position + removed), QTextCursor::KeepAnchor);
    c.insertText(text);
}

QByteArray largeCode() {
    QByteArray text;
    for (int i = 0; text.size() < DocumentTokens::largeText + 1000; ++i)
        text += "int value" + QByteArray::number(i) + " = " + QByteArray::number(i) + "; // row\n";
    return text;
}

} // namespace

// A short text follows each edit at once: the tokens stay those of the
// whole text, and the change names only the lines around the edit.
TEST(DocumentTokens, FollowEachEditAroundItself) {
    test::TempHome home;
    EditorDocument doc(home.write("a.c", "int a = 1;\nint b = 2;\nint c = 3;\n"));
    DocumentTokens& tokens = DocumentTokens::of(doc);
    EXPECT_EQ(&DocumentTokens::of(doc), &tokens);
    EXPECT_FALSE(tokens.isPending());
    QSignalSpy changed(&tokens, &DocumentTokens::changed);

    replace(doc, 15, 1, QStringLiteral("/* b"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_FALSE(tokens.isPending());
    EXPECT_EQ(tokens.tokens(), SyntaxHighlighter::tokens(doc.text(), Language::cFamily));
    // The comment now runs to the end of the text.
    EXPECT_EQ(changed.last().at(0).toLongLong() + changed.last().at(1).toLongLong(), doc.text().size());

    replace(doc, doc.text().size(), 0, QStringLiteral("*/ int d;"));
    EXPECT_EQ(tokens.tokens(), SyntaxHighlighter::tokens(doc.text(), Language::cFamily));
    doc.textDocument()->undo();
    EXPECT_EQ(tokens.tokens(), SyntaxHighlighter::tokens(doc.text(), Language::cFamily));
}

// A large text is tokenized whole on a worker: at first, after a replacement
// from outside, and after an edit whose effect runs too far to follow at
// once. Edits made while a worker runs are brought into its result.
TEST(DocumentTokens, LargeTextsAreTokenizedWholeOnAWorker) {
    test::TempHome home;
    const QString path = home.write("big.c", largeCode());
    EditorDocument doc(path);
    DocumentTokens& tokens = DocumentTokens::of(doc);
    const auto settled = [&] { return !tokens.isPending(); };
    const auto exact = [&] { return tokens.tokens() == SyntaxHighlighter::tokens(doc.text(), Language::cFamily); };
    EXPECT_TRUE(tokens.isPending());
    ASSERT_TRUE(test::waitFor(settled, 30000));
    EXPECT_TRUE(exact());

    // Near the end: followed at once.
    replace(doc, doc.text().size() - 5, 0, QStringLiteral(" x"));
    EXPECT_FALSE(tokens.isPending());
    EXPECT_TRUE(exact());

    // A comment opened at the start runs over everything: a worker follows,
    // and typing on while it runs ends in the same tokens.
    replace(doc, 0, 0, QStringLiteral("/* "));
    EXPECT_TRUE(tokens.isPending());
    // The worker starts now (as for a first look at the text), and the
    // edits come while it runs: its result reaches this thread only through
    // the event loop, which they do not turn. They fall before and after
    // one another; then the comment closes.
    tokens.tokenizeFirst(0, 100);
    const qsizetype at[] = {40, 20, 2000, 30, 5, 900, 25, 60000, 12, 3};
    for (qsizetype position : at)
        replace(doc, position, position % 3 == 0 ? 1 : 0, QStringLiteral("yz"));
    replace(doc, 500, 0, QStringLiteral("*/"));
    ASSERT_TRUE(test::waitFor(settled, 30000));
    EXPECT_TRUE(exact());

    // Replaced from outside, as a reload is.
    doc.setText(doc.text() + QStringLiteral("\n/* the end */"));
    ASSERT_TRUE(test::waitFor(settled, 30000));
    EXPECT_TRUE(exact());
}

// While the app's first frame is awaited, even a short text is coloured
// only where the view asks at once; the whole text follows on a worker
// once the frame is on screen.
TEST(DocumentTokens, BeforeTheFirstFrameOnlyWhatShowsIsColoured) {
    test::TempHome home;
    QByteArray code;
    for (int i = 0; i < 400; ++i)
        code += "int value" + QByteArray::number(i) + " = " + QByteArray::number(i) + "; // row\n";
    EditorDocument doc(home.write("a.c", code));
    FirstFrameGate::hold();
    const auto opened = qScopeGuard([] { FirstFrameGate::open(); });
    DocumentTokens& tokens = DocumentTokens::of(doc);
    EXPECT_TRUE(tokens.isPending());
    EXPECT_TRUE(tokens.tokens().isEmpty());

    const QList<SyntaxToken> whole = SyntaxHighlighter::tokens(doc.text(), Language::cFamily);
    const qsizetype screen = doc.text().indexOf(u'\n', 1500) + 1;
    tokens.tokenizeFirst(0, screen);
    QList<SyntaxToken> shown;
    for (const SyntaxToken& t : whole)
        if (t.range.location + t.range.length <= screen)
            shown << t;
    EXPECT_EQ(tokens.tokens(), shown);
    QCoreApplication::processEvents();
    EXPECT_TRUE(tokens.isPending());

    FirstFrameGate::open();
    ASSERT_TRUE(test::waitFor([&] { return !tokens.isPending(); }, 30000));
    EXPECT_EQ(tokens.tokens(), whole);
}

// A first frame shows Markdown styled at once, even before its patterns are
// compiled: its headings are larger, so styling them later would move the
// text under the reader.
TEST(DocumentTokens, BeforeTheFirstFrameMarkdownIsStyledAtOnce) {
    test::TempHome home;
    EditorDocument doc(home.write("notes.md", "# Title\n\nSome text.\n"));
    FirstFrameGate::hold();
    const auto opened = qScopeGuard([] { FirstFrameGate::open(); });
    DocumentTokens& tokens = DocumentTokens::of(doc);
    tokens.tokenizeFirst(0, doc.text().size());
    ASSERT_FALSE(tokens.tokens().isEmpty());
    EXPECT_EQ(tokens.tokens().first().kind, TokenKind::headingOf(1));
}

// While a large file loads, the tokens are those of the start shown; once
// it is there they are kept for the start until the whole text is done.
TEST(DocumentTokens, ALoadingTextIsTokenizedFromItsStart) {
    test::TempHome home;
    EditorDocument doc(home.write("big.c", largeCode()), nullptr, nullptr, EditorDocument::Load::inBackground);
    DocumentTokens& tokens = DocumentTokens::of(doc);
    QList<SyntaxToken> ofFirstPart;
    QObject::connect(&doc, &EditorDocument::firstPartLoaded,
                     [&] { ofFirstPart = SyntaxHighlighter::tokens(doc.firstPart(), Language::cFamily); });
    QList<SyntaxToken> atFirstPart;
    QObject::connect(&doc, &EditorDocument::firstPartLoaded, &tokens, [&] { atFirstPart = tokens.tokens(); },
                     Qt::QueuedConnection);
    ASSERT_TRUE(test::waitFor([&] { return !doc.isLoading(); }, 30000));
    ASSERT_FALSE(ofFirstPart.isEmpty());
    EXPECT_EQ(atFirstPart, ofFirstPart);
    ASSERT_TRUE(test::waitFor([&] { return !tokens.isPending(); }, 30000));
    EXPECT_EQ(tokens.tokens(), SyntaxHighlighter::tokens(doc.text(), Language::cFamily));
}

// A text of nothing but very long lines (a minified file) has nothing to
// colour: it is not tokenized, on the main thread or a worker; a text with
// anything else beside its long lines is.
TEST(DocumentTokens, VeryLongLinesAloneAreNotTokenized) {
    test::TempHome home;
    const QByteArray line = "[" + QByteArray("{\"a\":1},").repeated(3000) + "{}]";
    EditorDocument minified(home.write("min.json", line + "\n"));
    DocumentTokens& tokens = DocumentTokens::of(minified);
    EXPECT_FALSE(tokens.isPending());
    EXPECT_TRUE(tokens.tokens().isEmpty());
    replace(minified, 100, 0, QStringLiteral("\"b\""));
    ASSERT_TRUE(test::waitFor([&] { return !tokens.isPending(); }, 30000));
    EXPECT_TRUE(tokens.tokens().isEmpty());

    EditorDocument mixed(home.write("mixed.json", "{\"k\": 1}\n" + line));
    EXPECT_FALSE(DocumentTokens::of(mixed).tokens().isEmpty());
}
