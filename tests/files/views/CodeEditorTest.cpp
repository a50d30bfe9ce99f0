/*
 * Drives the code editor through real widgets: text is written to a temporary file, loaded as a
 * document, shown in an editor, changed by synthetic keys or cursors, and then read back from the
 * document, the text layout or painted pixels. Most tests build a Fixture, which owns that whole
 * chain; those that care about the moments before showing or during a background load build the
 * pieces by hand. Styling, searching and loading may finish in later turns of the event loop, so a
 * test waits for them, or forces the styling, before it compares anything. Expected offsets are
 * counted by hand in the sample texts, so changing a sample means counting them again.
 */
#include "files/EditorDocument.h"
#include "files/views/CodeEditor.h"
#include "files/views/EditorFocus.h"
#include "files/views/EditorStyler.h"
#include "files/views/EditorTextLayout.h"
#include "files/views/KestroTextView.h"
#include "files/views/LineNumberGutter.h"
#include "files/views/StyleLayer.h"
#include "kit/FontSize.h"
#include "kit/Theme.h"
#include "kit/Zoom.h"
#include "platform/Defaults.h"
#include "platform/ColorMath.h"
#include "support/TestSupport.h"
#include "support/WindowWaits.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QStyleHints>
#include <QTest>
#include <QScrollBar>
#include <QTextBlock>
#include <QThread>

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <tuple>
#include <vector>

using namespace kestro;

namespace {

// Numbered lines, `before` "value<i> = <i>" `after`, until the text is just
// large enough to be loaded in the background.
QByteArray backgroundLoadText(const QByteArray& before, const QByteArray& after) {
    QByteArray content;
    // The size is tested before each append, so the text ends at least 10 bytes above the
    // threshold and overshoots by less than one line. The number in each line makes every line
    // different, so a shifted or repeated piece of text would show up in a comparison.
    for (int i = 0; content.size() < EditorDocument::backgroundLoadSize + 10; ++i)
        content += before + "value" + QByteArray::number(i) + " = " + QByteArray::number(i) + after;
    return content;
}

// Background loads readied for the editor, as the application readies them,
// for the length of one test.
struct PreparedBackgroundLoads {
    // The preparer is set for EditorDocument as a whole, not for one document, so this must be
    // constructed before the document whose load it is to serve. The destructor puts an empty
    // preparer back, and tests that follow load without one again.
    PreparedBackgroundLoads() { CodeEditor::prepareBackgroundLoads(); }
    ~PreparedBackgroundLoads() { EditorDocument::setPreparer({}); }
};

// One document shown in an editor of its own, in a window of a fixed size.
struct Fixture {
    // The steps depend on each other: the file must exist before the document opens it, and the
    // document before the editor that refers to it. The size is set before showing, so the first
    // layout already wraps at the width the test asked for.
    explicit Fixture(const QString& name, const QByteArray& content, QSize size = {900, 600}) {
        path = home.write(name, content);
        document = std::make_unique<EditorDocument>(path);
        editor = std::make_unique<CodeEditor>(*document, zoom);
        editor->resize(size);
        editor->show();
        // Delivers the pending show, resize and layout events, so a test starts with an editor
        // that has been laid out.
        QApplication::processEvents();
    }
    // The editor was given references to the document and the zoom, so it goes while both are
    // still alive.
    ~Fixture() { editor.reset(); }

    KestroTextView& view() const { return *editor->textView(); }
    QTextDocument& text() const { return *document->textDocument(); }
    // Setting the position without keeping the anchor also drops any selection.
    void caretAt(int position) const {
        QTextCursor c = view().textCursor();
        c.setPosition(position);
        view().setTextCursor(c);
    }
    // QTextDocument counts the closing paragraph separator as a character, so the last place for a
    // caret is one less than the count. An empty text has a count of 1 and gives position 0.
    void caretAtEnd() const { caretAt(text().characterCount() - 1); }
    // The formats of a block once the layer has styled everything.
    QList<QTextLayout::FormatRange> formats(int blockNumber) const {
        // Styling may still be outstanding for this block, so it is completed first; without this
        // the result would depend on how far the layer had got.
        editor->styleLayer()->styleAll();
        return text().findBlockByNumber(blockNumber).layout()->formats();
    }
    // The format at a position of a block (the last range covering it).
    std::optional<QTextCharFormat> formatAt(int blockNumber, int offset) const {
        // Later ranges lie over earlier ones, hence the loop runs to the end instead of stopping
        // at the first hit. Nothing is returned where no range covers the offset, which is how
        // tests recognise unstyled text.
        std::optional<QTextCharFormat> found;
        for (const auto& r : formats(blockNumber))
            if (offset >= r.start && offset < r.start + r.length)
                found = r.format;
        return found;
    }

    // Members are built from top to bottom and destroyed in reverse. The temporary home therefore
    // outlives the document whose file it holds, and the store is bound before the zoom that is
    // made from it.
    test::TempHome home;
    Defaults& store = Defaults::domain(QStringLiteral("editor.test"));
    Zoom zoom{store};
    QString path;
    std::unique_ptr<EditorDocument> document;
    std::unique_ptr<CodeEditor> editor;
};

// A QFont sized in points reports a pixel size of -1, so points are converted at 96 dots per inch:
// 12 points give 16 pixels. This lets fonts sized in either unit be compared.
double pixels(const QFont& font) { return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0; }

} // namespace

// ---- styling

TEST(EditorStyling, CodeIsColouredBesideTheTextWithoutAnUndoStep) {
    Fixture f("a.swift", "@MainActor\nfunc run() -> Int { return 42 } // done\nlet s = \"x\"");
    // Taken before the test forces any styling and compared at the end: colouring writes to the
    // block layouts and must leave both the undo and the redo history alone.
    const int undo = f.text().availableUndoSteps();
    const int redo = f.text().availableRedoSteps();
    const auto keyword = f.formatAt(0, 0);
    ASSERT_TRUE(keyword);
    EXPECT_EQ(keyword->foreground().color(), Theme::Syntax::keyword().light);
    // Offsets in the second line, "func run() -> Int { return 42 } // done": the name starts at 5,
    // the type at 14, the number at 27, and 33 is the second slash of the comment.
    EXPECT_EQ(f.formatAt(1, 5)->foreground().color(), Theme::Syntax::function().light);
    EXPECT_EQ(f.formatAt(1, 14)->foreground().color(), Theme::Syntax::type().light);
    EXPECT_EQ(f.formatAt(1, 27)->foreground().color(), Theme::Syntax::number().light);
    EXPECT_EQ(f.formatAt(1, 33)->foreground().color(), Theme::Syntax::comment().light);
    // Offset 8 is the opening quote, so the delimiters take the string colour too.
    EXPECT_EQ(f.formatAt(2, 8)->foreground().color(), Theme::Syntax::string().light);
    EXPECT_FALSE(f.formatAt(1, 4)); // the blank after func
    // Code formats carry colours only: one font for the whole text.
    for (int b = 0; b < 3; ++b)
        for (const auto& r : f.formats(b))
            EXPECT_FALSE(r.format.hasProperty(QTextFormat::FontPointSize));
    EXPECT_EQ(f.text().availableUndoSteps(), undo);
    EXPECT_EQ(f.text().availableRedoSteps(), redo);
    EXPECT_EQ(f.document->text(), f.document->savedText());
    EXPECT_FALSE(f.document->hasUnsavedChanges());
}

TEST(EditorStyling, AnEditRestylesAndPlainTextHasNoColour) {
    Fixture f("a.swift", "let x");
    ASSERT_TRUE(f.formatAt(0, 0));
    f.caretAt(0);
    QTest::keyClicks(&f.view(), "q");
    EXPECT_EQ(f.document->text(), "qlet x");
    EXPECT_FALSE(f.formatAt(0, 1)); // "qlet" is no keyword
    // One step for the typed letter and none for the restyling it caused; otherwise an undo would
    // first appear to do nothing.
    EXPECT_EQ(f.text().availableUndoSteps(), 1);

    // The same kind of text in a .txt file yields no format ranges at all, not ranges in the
    // default colour.
    Fixture plain("notes.txt", "let x = 1 // not code");
    EXPECT_TRUE(plain.formats(0).isEmpty());
}

// The colours shown after any run of edits are those of tokenizing the
// whole text anew: random insertions, deletions and replacements, made as
// typing and pasting make them, in C, Python, JSON and Markdown.
TEST(EditorStyling, ShownColoursFollowEditsExactly) {
    const struct {
        const char* name;
        const char* start;
        QStringList pieces;
    } samples[] = {
        {"a.c", "/* head */\nint main(void) {\n    char* s = \"a // b\";\n    return f(0x1F);\n}\n",
         {"/*", "*/", "\"", "'", "\\", "\n", "//", " x ", "int", "Foo("}},
        {"a.py", "def f(x):\n    '''doc\n    more'''\n    return x # note\n",
         {"'''", "'", "\"", "#", "\n", "def ", "print ("}},
        {"a.json", "{\n  \"key\": \"value\",\n  \"list\": [1, true, null]\n}\n",
         {"\"", ":", "//", "\n", "\\", "{", "12"}},
        {"a.md", "# Title\n\nSome **bold** and `code`.\n\n```\nlet x = 1\n```\n- [x] item\n> quote\n",
         {"```", "`", "**", "*", "# ", "\n", "> ", "- ", "[a](b)", "---\n"}},
    };
    for (const auto& sample : samples) {
        Fixture f(sample.name, sample.start);
        // The fixed seed makes each run repeat the same edits, so the step number in a failure
        // message can be reproduced.
        std::mt19937 random(42);
        // Gives a number from 0 to n, both included, so an edit can also land at the very end of
        // the text.
        const auto pick = [&](qsizetype n) { return qsizetype(random() % quint32(n + 1)); };
        for (int step = 0; step < 80; ++step) {
            const qsizetype length = f.text().characterCount() - 1;
            const qsizetype position = pick(length);
            // About one step in three also removes up to five characters, cut short where the text
            // ends. Near the end, with 2 characters left and 5 picked, only 2 are removed.
            const qsizetype removed = random() % 3 == 0 ? std::min(pick(5), length - position) : 0;
            // The cursor works on the document itself, so the styling has to learn of the edit
            // from the document and not from a key event in the view. Inserting over a selection
            // replaces it in one change.
            QTextCursor c(&f.text());
            c.setPosition(int(position));
            c.setPosition(int(position + removed), QTextCursor::KeepAnchor);
            c.insertText(sample.pieces[qsizetype(random() % quint32(sample.pieces.size()))]);
            // Restyling can run on after the edit, so the comparison waits until the layer has
            // nothing left to do.
            ASSERT_TRUE(test::waitFor([&] { return !f.editor->styleLayer()->isPending(); }, 10000));

            const EditorStyler::Look look = f.editor->styleLayer()->look();
            // The reference result: the complete text is tokenized without any state kept from
            // earlier edits. A comment or string left open many lines above must come out the same
            // here as in the incremental result.
            const QList<SyntaxToken> whole = SyntaxHighlighter::tokens(f.document->text(), look.language);
            f.editor->styleLayer()->styleAll();
            for (QTextBlock b = f.text().firstBlock(); b.isValid(); b = b.next()) {
                QList<QTextLayout::FormatRange> shown = b.layout()->formats();
                // Spelling underlines are put in the same list of ranges but do not come from the
                // tokens, so they are taken out before comparing.
                shown.removeIf([](const QTextLayout::FormatRange& r) {
                    return r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline;
                });
                // A block's length includes its separator, so one is subtracted to get the
                // characters that can carry a format. Tokens are placed by position in the whole
                // text, which is why the block's position is passed along.
                ASSERT_EQ(shown, EditorStyler::blockFormats(whole, b.position(), b.length() - 1, look))
                    << sample.name << ", step " << step << ", line " << b.blockNumber() + 1 << ":\n"
                    << f.document->text().toStdString();
            }
        }
    }
}

// What the view repaints after each key: the lines the key restyled, and
// not every line on screen.
TEST(EditorStyling, AKeyRepaintsTheLinesItRestyledAndNoOthers) {
    QByteArray code;
    for (int i = 0; i < 60; ++i)
        code += "int value" + QByteArray::number(i) + " = " + QByteArray::number(i) + "; // the count\n";
    Fixture f("a.c", code, {900, 600});
    QWidget* viewport = f.view().viewport();
    struct Painted : QObject {
        QRegion region;
        // Gathers the painted areas over several events, since one key may cause more than one
        // paint. Returning false lets the viewport go on and paint as usual.
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                region += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } painted;
    viewport->installEventFilter(&painted);
    // Block geometry is in the coordinates of the content, while paint regions are in those of the
    // viewport; the content offset turns one into the other.
    const auto rowOf = [&](int block) {
        return f.view().blockBoundingGeometry(f.text().findBlockByNumber(block)).translated(f.view().contentOffset());
    };
    // The order matters: styling must be settled and the paint caused by moving the caret must be
    // over before the region is cleared, or those repaints would be counted as the key's. After
    // the first paint arrives, one more round of events collects what is still queued.
    const auto typeAt = [&](int block, int column, const char* keys) {
        ASSERT_TRUE(test::waitFor([&] { return !f.editor->styleLayer()->isPending(); }));
        f.caretAt(f.text().findBlockByNumber(block).position() + column);
        QApplication::processEvents();
        painted.region = QRegion();
        QTest::keyClicks(&f.view(), keys);
        ASSERT_TRUE(test::waitFor([&] { return !painted.region.isEmpty(); }));
        QApplication::processEvents();
    };

    // A letter in a name: its own line.
    typeAt(10, 5, "x");
    EXPECT_TRUE(painted.region.intersects(rowOf(10).toAlignedRect()));
    // These rows lie above and below the edited one, so a repaint of the whole viewport would be
    // caught on either side of it.
    for (int block : {0, 5, 15, 25})
        EXPECT_FALSE(painted.region.intersects(rowOf(block).toAlignedRect())) << "line " << block + 1;

    // A comment opened: the lines it now covers.
    typeAt(12, 0, "/*");
    for (int block : {12, 13, 20, 25})
        EXPECT_TRUE(painted.region.intersects(rowOf(block).toAlignedRect())) << "line " << block + 1;
}

// The dimmer greys are text too: line numbers, Markdown's marks, quotes.
TEST(EditorStyling, DimTextReadsInBothSchemes) {
    for (const bool dark : {false, true}) {
        const QColor background = dark ? QColor(30, 30, 30) : QColor(Qt::white);
        // Taken together, the two checks ask for at least 4.5 for the tertiary grey and so at
        // least 5.5 for the secondary one, on both a white and a near-black background.
        const QColor secondary = EditorStyler::secondaryLabelColor(dark);
        const QColor tertiary = EditorStyler::tertiaryLabelColor(dark);
        EXPECT_GE(ColorMath::contrast(tertiary, background), 4.5) << dark;
        // The current line's number stands apart from the others.
        EXPECT_GE(ColorMath::contrast(secondary, background), ColorMath::contrast(tertiary, background) + 1) << dark;
    }
}

TEST(EditorStyling, MarkdownFontsColoursAndSpacing) {
    Fixture f("n.md", "intro\n# Title\n**a** and *b*\n```\ncode\n```\n#### Four\nbody");
    // Offset 0 of the heading is the number sign and offset 3 is inside the word, so the mark and
    // the title are checked apart.
    const QTextCharFormat marks = *f.formatAt(1, 0);
    const QTextCharFormat title = *f.formatAt(1, 3);
    EXPECT_DOUBLE_EQ(pixels(title.font()), pixels(FontSize::sized(QFont(), 28)));
    EXPECT_EQ(title.font().weight(), QFont::Bold);
    EXPECT_EQ(marks.foreground().color(), EditorStyler::tertiaryLabelColor(false));
    // The title sets no colour of its own and is drawn in the view's text colour; only its font is
    // changed.
    EXPECT_FALSE(title.hasProperty(QTextFormat::ForegroundBrush));
    // Strong and emphasis: delimiters dimmed.
    EXPECT_EQ(f.formatAt(2, 0)->foreground().color(), EditorStyler::tertiaryLabelColor(false));
    // In "**a** and *b*" the letters are at offsets 2 and 11, with their delimiters at 0, 4 and
    // 10.
    EXPECT_EQ(f.formatAt(2, 2)->font().weight(), QFont::DemiBold);
    EXPECT_FALSE(f.formatAt(2, 2)->hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_EQ(f.formatAt(2, 4)->foreground().color(), EditorStyler::tertiaryLabelColor(false));
    EXPECT_TRUE(f.formatAt(2, 11)->font().italic());
    EXPECT_EQ(f.formatAt(2, 10)->foreground().color(), EditorStyler::tertiaryLabelColor(false));
    // A fenced block, fences included: code font, string colour, background.
    for (int b : {3, 4, 5}) {
        const QTextCharFormat code = *f.formatAt(b, 0);
        EXPECT_DOUBLE_EQ(pixels(code.font()), pixels(FontSize::sized(QFont(), 13.5))) << b;
        EXPECT_EQ(code.foreground().color(), Theme::Syntax::string().light);
        EXPECT_EQ(code.background().color(), Theme::Syntax::codeBackground().light);
    }
    // Spacing: 10 above a level-1 heading, 6 above a level-4 one, else 5 + 6.
    auto* layout = qobject_cast<EditorTextLayout*>(f.text().documentLayout());
    ASSERT_TRUE(layout);
    // Room above a heading is kept as space below the block before it. Block 0 comes before the
    // level-1 heading and gets 21, block 5 comes before the level-4 heading and gets 17, and block
    // 6 comes before body text and gets 11.
    EXPECT_EQ(layout->spacingBelow(f.text().findBlockByNumber(0)), 5 + 6 + 10);
    EXPECT_EQ(layout->spacingBelow(f.text().findBlockByNumber(5)), 5 + 6 + 6);
    EXPECT_EQ(layout->spacingBelow(f.text().findBlockByNumber(6)), 5 + 6);
    // A level-4 heading has the same size as the body text, 15, so size alone does not tell them
    // apart.
    EXPECT_EQ(pixels(f.formatAt(6, 6)->font()), pixels(FontSize::sized(QFont(), 15)));
}

TEST(EditorStyling, ZoomScalesFontsKeepsSpacingAndUndoHistory) {
    Fixture f("n.md", "# Title\ntext with `code`");
    f.caretAtEnd();
    QTest::keyClicks(&f.view(), "x");
    // Counted after typing, so there is a real step in the history that the zoom must neither
    // remove nor add to.
    const int undo = f.text().availableUndoSteps();
    f.zoom.zoomIn(Zoom::Area::editor); // 1.1
    while (f.zoom.level(Zoom::Area::editor) < 1.5)
        f.zoom.zoomIn(Zoom::Area::editor);
    ASSERT_EQ(f.zoom.level(Zoom::Area::editor), 1.5);
    // At a level of 1.5 the sizes 28, 13.5 and 15 become 42, 20.25 and 22.5. The tolerance leaves
    // room for rounding to a size the font can have.
    EXPECT_NEAR(pixels(f.formatAt(0, 3)->font()), pixels(FontSize::sized(QFont(), 28 * 1.5)), 0.6);
    EXPECT_NEAR(pixels(f.formatAt(1, 11)->font()), pixels(FontSize::sized(QFont(), 13.5 * 1.5)), 0.6);
    EXPECT_NEAR(pixels(f.view().font()), pixels(FontSize::sized(QFont(), 15 * 1.5)), 0.6);
    auto* layout = qobject_cast<EditorTextLayout*>(f.text().documentLayout());
    // The spacing stays at 11 although the fonts have grown by half: zoom applies to the letters
    // and not to the gaps.
    EXPECT_EQ(layout->spacingBelow(f.text().findBlockByNumber(0)), 5 + 6);
    EXPECT_EQ(f.text().availableUndoSteps(), undo);
}

TEST(EditorStyling, RemovingTheNumberSignsReturnsToBodyText) {
    Fixture f("n.md", "# Title\n");
    ASSERT_TRUE(f.formatAt(0, 3));
    f.caretAt(0);
    // Two deletions take away the number sign and then the blank. What remains must lose both its
    // character formats and the heading level remembered for the block, since that level decides
    // the spacing above it.
    QTest::keyClick(&f.view(), Qt::Key_Delete);
    QTest::keyClick(&f.view(), Qt::Key_Delete);
    EXPECT_EQ(f.document->text(), "Title\n");
    EXPECT_FALSE(f.formatAt(0, 0));
    EXPECT_EQ(StyleLayer::headingLevel(f.text().firstBlock()), 0);
    Fixture empty("e.md", "");
    EXPECT_TRUE(empty.formats(0).isEmpty());
}

TEST(EditorStyling, DarkAppearanceRecolours) {
    // The formats are computed from tokens and a look alone, without a widget, so the dark scheme
    // can be tested without changing the application's appearance.
    EditorStyler::Look look{Language::swift, true, 1.0};
    const QList<SyntaxToken> tokens = SyntaxHighlighter::tokens(u"let", Language::swift);
    const auto formats = EditorStyler::blockFormats(tokens, 0, 3, look);
    ASSERT_EQ(formats.size(), 1);
    EXPECT_EQ(formats[0].format.foreground().color(), Theme::Syntax::keyword().dark);
}

TEST(EditorStyling, WrappedRowsStandOnTheLineSpacing) {
    struct Case {
        const char* name;
        double spacing;
    };
    for (const Case c : {Case{"a.swift", 3}, Case{"n.md", 5}}) {
        SCOPED_TRACE(c.name);
        QByteArray words;
        for (int i = 0; i < 80; ++i)
            words += "word ";
        Fixture f(c.name, words + "\nnext", {420, 600});
        auto rowsSpaced = [&] {
            const QTextBlock block = f.text().firstBlock();
            // Asking for the rectangle makes sure the block is laid out, so the line count read
            // next is current.
            const QRectF bounds = f.view().blockBoundingRect(block);
            QTextLayout* layout = block.layout();
            EXPECT_GE(layout->lineCount(), 3);
            qreal rows = 0;
            for (int i = 0; i < layout->lineCount(); ++i) {
                rows += layout->lineAt(i).height();
                if (i > 0) {
                    // The gap is measured from the bottom of one row to the top of the next, so it
                    // does not depend on the height of the font.
                    const QTextLine above = layout->lineAt(i - 1);
                    EXPECT_NEAR(layout->lineAt(i).y() - (above.y() + above.height()), c.spacing, 0.01);
                }
            }
            auto* spacing = qobject_cast<EditorTextLayout*>(f.text().documentLayout());
            // Gaps stand only between rows, one fewer than there are rows, and the space below the
            // block is added once. Three rows at a spacing of 3 thus make the height of the rows
            // plus 6 plus the space below.
            EXPECT_NEAR(bounds.height(),
                        rows + (layout->lineCount() - 1) * c.spacing + spacing->spacingBelow(block), 0.01);
        };
        rowsSpaced();
        // Laid out again after an edit, the rows keep their spacing, and the
        // caret moves from row to row.
        f.caretAt(0);
        QTest::keyClicks(&f.view(), "more ");
        rowsSpaced();
        f.caretAt(0);
        QTest::keyClick(&f.view(), Qt::Key_Down);
        // Down moves by rows and not by paragraphs: the caret is still in the first block but on
        // its second row.
        EXPECT_EQ(f.view().textCursor().blockNumber(), 0);
        EXPECT_EQ(f.text().firstBlock().layout()->lineForTextPosition(f.view().textCursor().positionInBlock()).lineNumber(), 1);
    }
}

// Typing in a line makes it wrap, and deleting unwraps it, into the rows a
// view showing the text afresh has; the lines below move with it, and the
// text's height follows.
TEST(EditorStyling, TypingRewrapsALineAsAFreshViewWould) {
    Fixture f("a.c", "int first = 1;\nint second = 2;\nint third = 3;\n", {420, 600});
    // Two blocks wrap alike when their rows start at the same offsets, so the offsets stand for
    // the wrapping without comparing any glyphs.
    const auto rows = [](const QTextBlock& block) {
        QList<int> starts;
        for (int i = 0; i < block.layout()->lineCount(); ++i)
            starts.append(block.layout()->lineAt(i).textStart());
        return starts;
    };
    // Shows the current text in a second editor of the same size and walks both documents side by
    // side. Equal tops catch a line below that failed to move, and the line count catches rows
    // that were not added or removed in the total.
    const auto sameAsFresh = [&] {
        Fixture fresh("b.c", f.document->text().toUtf8(), {420, 600});
        QTextBlock mine = f.text().firstBlock();
        for (QTextBlock theirs = fresh.text().firstBlock(); theirs.isValid(); theirs = theirs.next()) {
            EXPECT_EQ(rows(mine), rows(theirs)) << "line " << theirs.blockNumber() + 1;
            EXPECT_EQ(f.view().blockBoundingGeometry(mine).top(), fresh.view().blockBoundingGeometry(theirs).top())
                << "line " << theirs.blockNumber() + 1;
            mine = mine.next();
        }
        EXPECT_EQ(f.text().lineCount(), fresh.text().lineCount());
    };
    // Column 4 of the second line is just before "second", so lines both above and below the one
    // that wraps are checked.
    f.caretAt(int(f.text().findBlockByNumber(1).position()) + 4);
    for (int i = 0; i < 12; ++i)
        QTest::keyClicks(&f.view(), "word ");
    QApplication::processEvents();
    ASSERT_GE(f.text().findBlockByNumber(1).layout()->lineCount(), 2);
    sameAsFresh();
    // Twelve times "word " is 60 characters, so 60 backspaces bring back exactly the starting
    // text.
    for (int i = 0; i < 60; ++i)
        QTest::keyClick(&f.view(), Qt::Key_Backspace);
    QApplication::processEvents();
    EXPECT_EQ(f.text().findBlockByNumber(1).layout()->lineCount(), 1);
    sameAsFresh();
}

TEST(EditorStyling, WrappedRowsFitTheViewWhenFirstShown) {
    // The view is sized before it is shown, as a restored window's editor
    // is: its rows must wrap at the width it shows, margins and all.
    struct Case {
        const char* name;
        QSize size;
    };
    for (const Case c : {Case{"n.md", {1000, 500}}, Case{"n.md", {420, 500}}, Case{"a.swift", {420, 500}}}) {
        SCOPED_TRACE(c.name + (" at " + std::to_string(c.size.width())));
        QByteArray words;
        // Every word has five characters and a blank, so rows break at regular places and the
        // unfilled rest of a row stays below the margin allowed in the last check.
        for (int i = 0; i < 120; ++i)
            words += "word" + QByteArray::number(i % 7) + ' ';
        Fixture f(c.name, words, c.size);
        const QTextBlock block = f.text().firstBlock();
        f.view().blockBoundingRect(block); // laid out, as a paint would
        QTextLayout* layout = block.layout();
        ASSERT_GE(layout->lineCount(), 3);
        const int viewport = f.view().viewport()->width();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine row = layout->lineAt(i);
            EXPECT_LE(row.x() + row.naturalTextWidth(), viewport) << "row " << i;
        }
        // And no narrower than the view either: the last row but one is
        // filled up to a word's width of the edge.
        const QTextLine full = layout->lineAt(layout->lineCount() - 2);
        EXPECT_GT(full.x() + full.naturalTextWidth(), viewport - 80);
    }
}

// ---- the text view

TEST(KestroTextView, ReturnInMarkdownContinuesAndEndsLists) {
    // Return repeats the marker with the number raised by one. A ticked box after a dash or star
    // starts out empty, while one after "2)" is carried over. On an item without text the whole
    // line is cleared, indentation included, which ends the list. "-item" is no item for lack of a
    // blank, and the largest 64-bit number is repeated because it cannot be raised.
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"- item", "- item\n- "},
        {"  * [x] done", "  * [x] done\n  * [ ] "},
        {"9. ninth", "9. ninth\n10. "},
        {"1) [X] a", "1) [X] a\n2) [X] "},
        {"- ", ""},
        {"  - [ ] ", ""},
        {"-item", "-item\n"},
        {"  plain", "  plain\n  "},
        {"9223372036854775807. big", "9223372036854775807. big\n9223372036854775807. "},
    };
    for (const auto& c : cases) {
        Fixture f("n.md", c.before);
        f.caretAtEnd();
        QTest::keyClick(&f.view(), Qt::Key_Return);
        EXPECT_EQ(f.document->text(), QString::fromUtf8(c.after)) << c.before;
    }
}

TEST(KestroTextView, MarkersAndTheirSuccessors) {
    // The marker comes back without the indentation before it; a line that is no item gives no
    // value rather than an empty string.
    EXPECT_EQ(KestroTextView::listMarker(u"  - [x] buy milk"), "- [x] ");
    EXPECT_EQ(KestroTextView::listMarker(u"-item"), std::nullopt);
    EXPECT_EQ(KestroTextView::nextMarker("3) [x] "), "4) [x] ");
    EXPECT_EQ(KestroTextView::nextMarker("- [X] "), "- [ ] ");
    EXPECT_EQ(KestroTextView::nextMarker("* "), "* ");
    // A number too large for 64 bits cannot be read, so the marker is handed back unchanged
    // instead of wrapping around or failing.
    EXPECT_EQ(KestroTextView::nextMarker("99999999999999999999. "), "99999999999999999999. ");
    EXPECT_EQ(KestroTextView::nextMarker(QString::number(std::numeric_limits<qint64>::max()) + ". [x] "),
              QString::number(std::numeric_limits<qint64>::max()) + ". [ ] ");
}

TEST(KestroTextView, ReturnAndTabInPlainTextAndCode) {
    // Code keeps the indentation of the line and adds four spaces after an opening bracket, so "
    // if x {" is followed by six. Two brackets in "f([" still add one level. A colon opens a level
    // in Python but not in Swift, and a plain text file continues the indentation but not the list
    // marker.
    const struct {
        const char* name;
        const char* before;
        const char* after;
    } cases[] = {
        {"t.txt", "  - item", "  - item\n  "},
        {"a.swift", "  if x {", "  if x {\n      "},
        {"a.swift", "  foo()", "  foo()\n  "},
        {"a.swift", "case a:", "case a:\n"},
        {"a.py", "def f():", "def f():\n    "},
        {"a.js", "f([", "f([\n    "},
    };
    for (const auto& c : cases) {
        Fixture f(c.name, c.before);
        f.caretAtEnd();
        QTest::keyClick(&f.view(), Qt::Key_Return);
        EXPECT_EQ(f.document->text(), QString::fromUtf8(c.after)) << c.name << " " << c.before;
    }
    // Plain text does not continue lists on Return, yet Tab still indents a list item as a whole
    // even with the caret at its end.
    Fixture text("t.txt", "- item");
    text.caretAtEnd();
    QTest::keyClick(&text.view(), Qt::Key_Tab);
    EXPECT_EQ(text.document->text(), "    - item");

    Fixture code("a.swift", "one\ntwo\nthree");
    QTextCursor c = code.view().textCursor();
    // The selection from 1 to 9 covers "ne", the second line and the "t" of the third. In code,
    // Tab replaces it with four spaces and does not indent the lines; Shift-Tab then leaves the
    // text as it is.
    c.setPosition(1);
    c.setPosition(9, QTextCursor::KeepAnchor);
    code.view().setTextCursor(c);
    QTest::keyClick(&code.view(), Qt::Key_Tab);
    EXPECT_EQ(code.document->text(), "o    hree");
    QTest::keyClick(&code.view(), Qt::Key_Backtab);
    EXPECT_EQ(code.document->text(), "o    hree");
}

TEST(KestroTextView, TabAndShiftTabIndentListItems) {
    // Shift-Tab takes away up to one step, either four spaces or one tab, so six spaces become
    // two, and an item without indentation is unchanged. Tab always puts the step at the start of
    // an item's line, whereas in a line that is no item it types a tab at the caret.
    const struct {
        const char* before;
        Qt::Key key;
        const char* after;
    } cases[] = {
        {"- item", Qt::Key_Backtab, "- item"},
        {"      - item", Qt::Key_Backtab, "  - item"},
        {"\t\t- item", Qt::Key_Backtab, "\t- item"},
        {"- item", Qt::Key_Tab, "    - item"},
        {"plain", Qt::Key_Tab, "plain\t"},
        {"plain", Qt::Key_Backtab, "plain"},
    };
    for (const auto& c : cases) {
        Fixture f("n.md", c.before);
        f.caretAtEnd();
        // A real keyboard reports Shift along with Backtab, so the event carries it too.
        QTest::keyClick(&f.view(), c.key, c.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(f.document->text(), QString::fromUtf8(c.after)) << c.before;
    }
}

TEST(KestroTextView, TypingAndListStepsUndoInTheDocument) {
    Fixture f("n.md", "");
    QTest::keyClicks(&f.view(), "- item");
    QTest::keyClick(&f.view(), Qt::Key_Return);
    QTest::keyClicks(&f.view(), "x");
    QTest::keyClick(&f.view(), Qt::Key_Return);
    // The second Return meets an item without text and removes its marker, which ends the list.
    QTest::keyClick(&f.view(), Qt::Key_Return);
    EXPECT_EQ(f.document->text(), "- item\n- x\n");
    QStringList seen;
    // Undoes to the very beginning and records each state. The states just after a marker was
    // inserted must be among them, so a Return can be taken back separately from the typing around
    // it.
    while (f.text().isUndoAvailable()) {
        f.text().undo();
        seen << f.document->text();
    }
    EXPECT_EQ(seen.last(), "");
    EXPECT_TRUE(seen.contains("- item\n- x\n- "));
    EXPECT_TRUE(seen.contains("- item\n- "));
}

TEST(KestroTextView, Insets) {
    // The figures for prose fit a column of 700 times the zoom, centred in the view: (1000 - 700)
    // / 2 is 150 and (1200 - 1050) / 2 is 75. A view of 700 leaves nothing over and gets the least
    // margin, 24. Code has small margins whatever the width.
    EXPECT_EQ(KestroTextView::insetsFor(Language::markdown, 1000, 1.0), QSize(150, 40));
    EXPECT_EQ(KestroTextView::insetsFor(Language::text, 700, 1.0), QSize(24, 40));
    EXPECT_EQ(KestroTextView::insetsFor(Language::markdown, 1200, 1.5), QSize(75, 40));
    EXPECT_EQ(KestroTextView::insetsFor(Language::swift, 1200, 1.5), QSize(8, 16));
    Fixture f("n.md", "x", {1000, 400});
    EXPECT_EQ(f.view().insets(), QSize(150, 40));
    f.zoom.zoomIn(Zoom::Area::editor);
    // One step of zoom makes the level 1.1, so the column is 770 wide and (1000 - 770) / 2 leaves
    // 115. The view has to work out its margins anew on a zoom, not just on a resize.
    EXPECT_EQ(f.view().insets(), QSize(115, 40));
}

TEST(KestroTextView, FocusIsRecordedAndTakenWhenTheDocumentAsks) {
    Fixture f("a.swift", "let x = 1");
    // A widget gets keyboard focus only in an active window, so the window is activated first.
    // Activation comes from the window system in its own time, hence the wait.
    f.editor->activateWindow();
    f.view().setFocus();
    ASSERT_TRUE(test::waitFor([&] { return EditorFocus::lastTextView() == &f.view(); }, 10000));
    EXPECT_EQ(f.view().property("kestroDocumentID").toUuid(), f.document->id());
    f.view().clearFocus();
    // The request stays with the document until a view takes it, and taking it must clear it; a
    // request left pending could pull the focus back later.
    f.document->focusIntent().request();
    EXPECT_TRUE(test::waitFor([&] { return f.view().hasFocus(); }, 10000));
    EXPECT_FALSE(f.document->focusIntent().isPending());
    // The name is looked up in the meta-object with its namespace, so renaming the class or moving
    // it fails here.
    EXPECT_TRUE(f.view().inherits("kestro::KestroTextView"));
}

TEST(KestroTextView, BrandCaretAndSelectedTextInItsOwnColours) {
    // The flash time belongs to the whole application, so the old value is kept and put back at
    // the end. Without a steady caret the picture could be taken while it is blinked off.
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    QGuiApplication::styleHints()->setCursorFlashTime(0); // the caret stays on
    Fixture f("a.swift", "let value = 1\n");
    f.editor->activateWindow();
    f.view().setFocus();
    ASSERT_TRUE(test::waitFor([&] { return f.view().hasFocus(); }, 10000));
    f.caretAt(4);
    QImage shot = f.view().viewport()->grab().toImage();
    const QRect caret = f.view().cursorRect();
    // Reads every column of the caret halfway down its height, so a caret that is too narrow fails
    // as well as one in the wrong colour.
    for (int x = caret.x(); x < caret.x() + KestroTextView::caretWidth; ++x)
        EXPECT_EQ(shot.pixel(x, caret.center().y()), Theme::brand().rgb()) << x;

    // "let" selected: its letters keep the keyword colour on the selection.
    QTextCursor let = f.view().textCursor();
    let.setPosition(0);
    let.setPosition(3, QTextCursor::KeepAnchor);
    f.view().setTextCursor(let);
    shot = f.view().viewport()->grab().toImage();
    const QRect start = f.view().cursorRect(QTextCursor(f.document->textDocument()));
    QTextCursor after(f.document->textDocument());
    after.setPosition(3);
    // The area of the word runs from the caret position before its first letter to the one after
    // its last, which avoids measuring the text separately.
    const QRect word(start.topLeft(), QPoint(f.view().cursorRect(after).x(), start.bottom()));
    const QColor keyword = Theme::Syntax::keyword().light;
    int inKeywordColour = 0, onSelection = 0;
    for (int y = word.top(); y <= word.bottom(); ++y)
        for (int x = word.left(); x < word.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Letters are smoothed at their edges and blend with the selection, so a pixel counts
            // when its three channels together differ by less than 60. The selection itself is a
            // flat fill and is compared exactly.
            auto near = [&](const QColor& want) {
                return std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) +
                           std::abs(c.blue() - want.blue()) < 60;
            };
            inKeywordColour += near(keyword);
            onSelection += c == f.view().palette().color(QPalette::Active, QPalette::Highlight);
        }
    EXPECT_GT(inKeywordColour, 3);
    // More pixels than the word is wide means that more than a single row is filled, so the
    // background is really painted behind the letters.
    EXPECT_GT(onSelection, word.width());
    QGuiApplication::styleHints()->setCursorFlashTime(flashTime);
}

// ---- gutter

TEST(LineNumberGutter, NumbersLinesAndMarksTheCaretsLine) {
    // The labels are those of the last paint, so each check repaints at once before reading them.
    // An empty text still has one line, with the caret in it.
    Fixture empty("a.swift", "");
    ASSERT_TRUE(empty.editor->gutter());
    empty.editor->gutter()->repaint();
    ASSERT_EQ(empty.editor->gutter()->lastLabels().size(), 1);
    EXPECT_TRUE(empty.editor->gutter()->lastLabels()[0].current);

    Fixture two("a.swift", "a\nb");
    two.editor->gutter()->repaint();
    EXPECT_EQ(two.editor->gutter()->lastLabels().size(), 2);

    // A line break at the end opens a third, empty line, which has its number and can hold the
    // caret.
    Fixture final("a.swift", "a\nb\n");
    final.caretAtEnd();
    final.editor->gutter()->repaint();
    const auto labels = final.editor->gutter()->lastLabels();
    ASSERT_EQ(labels.size(), 3);
    EXPECT_TRUE(labels[2].current);
    EXPECT_FALSE(labels[0].current);
    const int width = final.editor->gutter()->thickness();
    final.caretAt(0);
    final.editor->gutter()->repaint();
    EXPECT_TRUE(final.editor->gutter()->lastLabels()[0].current);
    // Moving the caret to another line must not change the width of the gutter, or the text beside
    // it would shift.
    EXPECT_EQ(final.editor->gutter()->thickness(), width);

    Fixture prose("n.md", "a");
    EXPECT_EQ(prose.editor->gutter(), nullptr);
}

TEST(LineNumberGutter, WidthFollowsDigitsAndZoom) {
    QByteArray lines;
    // Runs from 1 to 998, and the "x" added without a line break makes 999 lines, the most that
    // three digits can number.
    for (int i = 1; i < 999; ++i)
        lines += "x\n";
    Fixture f("a.swift", lines + "x");
    const int three = f.editor->gutter()->thickness();
    EXPECT_GE(three, 28 + 3 * 5);
    f.caretAtEnd();
    QTest::keyClick(&f.view(), Qt::Key_Return);
    const int four = f.editor->gutter()->thickness();
    EXPECT_GT(four, three);
    // The new width may exceed the old one by a single digit and 1 for rounding. If three digits
    // make the gutter 49 wide, 21 of that is digits, a digit is 7, and the limit is 57.
    EXPECT_LE(four - three, (three - 28) / 3 + 1);
    while (f.zoom.level(Zoom::Area::editor) < 2.0)
        f.zoom.zoomIn(Zoom::Area::editor);
    // Only the part above 28 is expected to grow with the zoom. With a width of 56 for four digits
    // at normal size, doubling the zoom has to bring it above 70.
    EXPECT_GT(f.editor->gutter()->thickness(), four + (four - 28) / 2);
}

TEST(LineNumberGutter, WrappedLineHasOneNumber) {
    // The first line has no blank to break at, so it must wrap inside the run of letters. The
    // second label then stands more than two text rows below the first, and the rows between them
    // have no label.
    Fixture f("a.swift", QByteArray(400, 'w') + "\nnext", {300, 400});
    f.editor->gutter()->repaint();
    const auto labels = f.editor->gutter()->lastLabels();
    ASSERT_GE(labels.size(), 2);
    EXPECT_EQ(labels[0].number, 1);
    EXPECT_EQ(labels[1].number, 2);
    EXPECT_GT(labels[1].top - labels[0].top, 2 * QFontMetrics(f.view().font()).height());
}

// A restored editor is made and styled before its window lays it out: the
// gutter, placed while the text view was too small to hold it, still shows
// the numbers once the view has its size.
TEST(LineNumberGutter, FollowsTheTextViewFromTooSmall) {
    test::TempHome home;
    Zoom zoom{Defaults::domain(QStringLiteral("editor.test"))};
    EditorDocument document(home.write(QStringLiteral("a.swift"), "a\nb\nc"));
    CodeEditor editor(document, zoom);
    // Placed (by a change of scheme) while the view has no height yet.
    editor.textView()->resize(100, 0);
    editor.gutter()->setLook(true, 1.0);
    editor.resize(600, 400);
    editor.show();
    QApplication::processEvents();
    EXPECT_GT(editor.gutter()->geometry().height(), editor.textView()->height() / 2);
    editor.gutter()->repaint();
    EXPECT_EQ(editor.gutter()->lastLabels().size(), 3);
}

// ---- the editor

TEST(CodeEditor, CaretLineAndColumn) {
    Fixture f("a.swift", "ab\ncd");
    f.caretAt(4);
    EXPECT_EQ(f.document->cursorLine(), 2);
    EXPECT_EQ(f.document->cursorColumn(), 2);
    f.caretAt(0);
    EXPECT_EQ(f.document->cursorLine(), 1);
    EXPECT_EQ(f.document->cursorColumn(), 1);
    // A paragraph separator ends a line as a line feed does.
    f.document->setText(QStringLiteral("ab\u2029cd"));
    f.caretAt(4);
    EXPECT_EQ(f.document->cursorLine(), 2);
    EXPECT_EQ(f.document->cursorColumn(), 2);
}

TEST(CodeEditor, StoredSelectionIsClampedAndRestored) {
    test::TempHome home;
    const QString path = home.write("a.swift", "short");
    EditorDocument document(path);
    // A selection is a start and a length, so this one would reach to 13 in a text of five
    // characters. The start is kept and the end is brought back to 5.
    document.setSelection({3, 10});
    Defaults& store = Defaults::domain(QStringLiteral("editor.test"));
    Zoom zoom(store);
    CodeEditor editor(document, zoom);
    editor.show();
    ASSERT_TRUE(test::waitFor([&] { return editor.textView()->textCursor().selectionStart() == 3; }, 10000));
    EXPECT_EQ(editor.textView()->textCursor().selectionEnd(), 5);
}

TEST(CodeEditor, ReloadKeepsTheCaretAndIsOneUndoStep) {
    Fixture f("a.swift", "let one = 1\nlet two = 2\n");
    f.caretAt(8);
    // Changes the file behind the document's back, as another program would, and then asks the
    // document to look at it.
    auto rewrite = [&](const QByteArray& content) {
        QFile file(f.path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        // A distinct modification time.
        file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
        f.document->reloadIfChangedOnDisk();
    };
    rewrite("let uno = 1\nlet dos = 2\n");
    EXPECT_EQ(f.document->text(), "let uno = 1\nlet dos = 2\n");
    // Both versions have the same length, so the caret can stay exactly where it was. The next
    // rewrite leaves a single character, and the caret is moved back to its end.
    EXPECT_EQ(f.view().textCursor().position(), 8);
    EXPECT_TRUE(f.formatAt(1, 0)); // restyled
    rewrite("x");
    EXPECT_EQ(f.view().textCursor().position(), 1);
    // A single undo brings back the whole previous content, so a reload replaces the text in one
    // edit.
    f.text().undo();
    EXPECT_EQ(f.document->text(), "let uno = 1\nlet dos = 2\n");
}

TEST(CodeEditor, FindHighlightsAndMovesBetweenMatches) {
    Fixture f("a.swift", "let a = 1\nlet b = a\nlet c = a");
    f.editor->showFind();
    EXPECT_TRUE(f.editor->isFindVisible());
    auto* field = f.editor->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    QTest::keyClicks(field, "let");
    EXPECT_EQ(f.editor->matchCount(), 3);
    // The matches start at 0, 10 and 20. With the caret at 0 the match that begins there counts as
    // the next one; once it is selected, Return goes on to 10. Stepping back from the first match
    // goes around the start to the last.
    f.caretAt(0);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(f.view().textCursor().selectionStart(), 0);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(f.view().textCursor().selectionStart(), 10);
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(f.view().textCursor().selectionStart(), 0);
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(f.view().textCursor().selectionStart(), 20);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(f.editor->isFindVisible());
    EXPECT_TRUE(f.view().findMarks().isEmpty());
}

// Only so many matches are marked: the count says when there are more.
TEST(CodeEditor, FindSaysWhenThereAreMoreMatchesThanItMarks) {
    Fixture f("a.txt", QByteArray("a\n").repeated(2000) + "b");
    f.editor->showFind();
    auto* field = f.editor->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    const auto count = [&] { return f.editor->findChild<QLabel*>("FindCount")->text(); };
    // Exactly 2000 matches is still a full count and gets no "More than"; that wording starts with
    // the next one.
    field->setText("a");
    EXPECT_EQ(count(), "2000 matches");
    field->setText("b");
    EXPECT_EQ(count(), "1 match");
    // One more than can be marked.
    f.document->setText(f.document->text() + "a");
    field->setText("a");
    EXPECT_EQ(count(), "More than 2000 matches");
    EXPECT_EQ(f.editor->matchCount(), 2000);
}

// The count is read out as what it says; a needle copied with its line
// break finds the text across lines.
TEST(CodeEditor, FindCountsMatchesAcrossLinesAndSaysSo) {
    Fixture f("a.swift", "let a = 1\nlet b = a\nlet c = a");
    f.editor->showFind();
    auto* field = f.editor->findChild<QLineEdit*>();
    auto* count = f.editor->findChild<QLabel*>("FindCount");
    // The search ignores case, and a carriage return and line feed in the needle match the single
    // line break of the text. "\nlet" is found twice because nothing comes before the first "let".
    for (const auto& [needle, matches, said] :
         std::vector<std::tuple<QString, int, QString>>{{"= a\nLET", 1, "1 match"},
                                                        {"1\r\nlet b", 1, "1 match"},
                                                        {"\nlet", 2, "2 matches"},
                                                        {"let\nlet", 0, "0 matches"}}) {
        field->setText(needle);
        EXPECT_EQ(f.editor->matchCount(), matches) << needle.toStdString();
        EXPECT_EQ(count->text(), said);
        EXPECT_EQ(count->accessibleName(), said);
    }
    // As pasted.
    field->clear();
    QApplication::clipboard()->setText("= a\nlet");
    // Pasting takes the path of user input through the field, which is where a line break could be
    // lost, while setting the text by program does not.
    field->paste();
    EXPECT_EQ(f.editor->matchCount(), 1);
    f.caretAt(0);
    QTest::keyClick(field, Qt::Key_Return);
    // The match begins at the equals sign of the second line, 16, and its seven characters, the
    // line break included, end at 23.
    EXPECT_EQ(f.view().textCursor().selectionStart(), 16);
    EXPECT_EQ(f.view().textCursor().selectionEnd(), 23);
}

// A match ends where a character does; a character of two UTF-16 units is
// found whole.
TEST(CodeEditor, FindMatchesWholeCharacters) {
    // The first line has an accented letter both as one code unit and as "e" with a combining
    // mark. Plain "cafe" must not match the second form, since the match would end inside a
    // character, so only "cafes" is left. The two spellings of the accent are not treated as
    // equal, yet the capital one is found without regard to case.
    Fixture f("a.txt", "Caf\u00e9 cafe\u0301 CAF\u00c9 cafes\n\xf0\x9f\x98\x80 x \xf0\x9f\x98\x80\xf0\x9f\x98\x80");
    f.editor->showFind();
    auto* field = f.editor->findChild<QLineEdit*>();
    for (const auto& [needle, matches] : std::vector<std::pair<QString, int>>{{"cafe", 1},
                                                                             {QStringLiteral("caf\u00e9"), 2},
                                                                             {QStringLiteral("cafe\u0301"), 1},
                                                                             {"e", 1},
                                                                             {QStringLiteral("\U0001F600"), 3}}) {
        field->setText(needle);
        EXPECT_EQ(f.editor->matchCount(), matches) << needle.toStdString();
    }
    field->setText("e");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(f.view().textCursor().selectedText(), "e");
    // The "e" in "cafes" is the only one without a mark: the second word's has a combining mark
    // and the other two are single accented letters.
    EXPECT_EQ(f.view().textCursor().selectionStart(), 19);
}

// Marks never cover other text after an edit, and the count follows it.
TEST(CodeEditor, FindMarksFollowEditsOfTheText) {
    Fixture f("a.swift", "let a = 1\nlet b = a\nlet c = a");
    f.editor->showFind();
    auto* field = f.editor->findChild<QLineEdit*>();
    auto* count = f.editor->findChild<QLabel*>("FindCount");
    field->setText("let");
    ASSERT_EQ(f.editor->matchCount(), 3);
    // Reads the text under each mark, so a mark that has drifted shows up as other letters and not
    // just as a wrong number.
    const auto marked = [&] {
        QStringList texts;
        for (const QTextCursor& mark : f.view().findMarks())
            texts << mark.selectedText();
        return texts;
    };
    // Typed into the first match, and just after the second.
    f.caretAt(1);
    // Splits the first match into "lzet", so its mark goes at once, before any new search.
    QTest::keyClick(&f.view(), Qt::Key_Z);
    EXPECT_EQ(marked(), QStringList({"let", "let"}));
    // The inserted letter has moved the second match to 11 through 14. Typing at 14 only touches
    // its end, yet the mark is dropped rather than stretched over the new letter; the later search
    // finds "let" inside "letq" and marks it again.
    f.caretAt(14);
    QTest::keyClick(&f.view(), Qt::Key_Q);
    EXPECT_EQ(marked(), QStringList({"let"}));
    EXPECT_TRUE(test::waitFor([&] { return count->text() == "2 matches"; }, 15000));
    EXPECT_EQ(marked(), QStringList({"let", "let"}));
    // A match typed anew is found once typing pauses.
    f.caretAtEnd();
    QTest::keyClicks(&f.view(), " let");
    EXPECT_TRUE(test::waitFor([&] { return count->text() == "3 matches"; }, 15000));
    EXPECT_EQ(f.editor->matchCount(), 3);
    EXPECT_EQ(marked().size(), 3);
    // An emptied field marks nothing.
    field->clear();
    EXPECT_TRUE(marked().isEmpty());
}

// A text longer than one go of the search is searched over a few turns of
// the event loop: matches where its slices meet are found, and Find Next
// goes around the end to a match far from the caret.
TEST(CodeEditor, FindSearchesALargeTextInTurns) {
    QByteArray content = QByteArray("abcdefghij\n").repeated(60000);
    // The first needle starts two characters before 65536 and the second one before 131072, so
    // both lie across a multiple of 65536. Six characters replace six, so the length and the other
    // positions are unaffected.
    for (const int at : {65534, 131071, 400000})
        content.replace(at, 6, "NEEDLE");
    Fixture f("big.txt", content);
    f.editor->showFind();
    auto* field = f.editor->findChild<QLineEdit*>();
    auto* count = f.editor->findChild<QLabel*>("FindCount");
    field->setText("needle");
    EXPECT_TRUE(test::waitFor([&] { return count->text() == "3 matches"; }, 15000));
    EXPECT_EQ(f.editor->matchCount(), 3);
    // From here no match follows, so the search goes around the end to the first one; stepping
    // back from there goes around the start to the last.
    f.caretAt(500000);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(test::waitFor([&] { return f.view().textCursor().selectionStart() == 65534; }, 15000));
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(test::waitFor([&] { return f.view().textCursor().selectionStart() == 400000; }, 15000));
    // With the bar closed nothing is counted: the search goes by itself.
    field->setText("needl");
    f.editor->hideFind();
    f.caretAt(200000);
    f.editor->findPrevious();
    EXPECT_TRUE(test::waitFor([&] { return f.view().textCursor().selectionStart() == 131071; }, 15000));
    EXPECT_EQ(f.view().textCursor().selectedText(), "NEEDL");
    // The two calls come without a wait between them and both must count: the first leads from
    // 131071 to 400000, and the second around the end to 65534.
    f.editor->findNext();
    f.editor->findNext();
    EXPECT_TRUE(test::waitFor([&] { return f.view().textCursor().selectionStart() == 65534; }, 15000));
}

TEST(CodeEditor, ShowsALoadingDocumentOnceItsTextIsThere) {
    test::TempHome home;
    const QByteArray content = backgroundLoadText("let ", "\n");
    EditorDocument document(home.write("big.swift", content), nullptr, nullptr, EditorDocument::Load::inBackground);
    ASSERT_TRUE(document.isLoading());
    Defaults& store = Defaults::domain(QStringLiteral("editor.test"));
    Zoom zoom(store);
    CodeEditor editor(document, zoom);
    editor.resize(800, 600);
    editor.show();
    // With no preparer set, nothing of the text can be seen during the load: the view is empty and
    // refuses typing, so no edit can be lost when the real text arrives.
    EXPECT_TRUE(editor.textView()->isReadOnly());
    EXPECT_TRUE(editor.textView()->document()->isEmpty());
    ASSERT_TRUE(test::waitFor([&] { return !document.isLoading(); }, 30000));
    EXPECT_EQ(editor.textView()->document(), document.textDocument());
    EXPECT_FALSE(editor.textView()->isReadOnly());
    // The whole text is coloured off the main thread, what is seen first.
    ASSERT_TRUE(test::waitFor(
        [&] { return !editor.styleLayer()->isPending() && editor.styleLayer()->tokens().size() > 10000; }, 30000));
    QTest::keyClicks(editor.textView(), "x");
    EXPECT_TRUE(document.text().startsWith("xlet"));
}

TEST(CodeEditor, ShowsTheStartOfALoadingTextAndKeepsItsPlaceInTheWhole) {
    test::TempHome home;
    const QByteArray content = backgroundLoadText("int ", ";\n");
    const PreparedBackgroundLoads prepared;
    EditorDocument document(home.write("big.c", content), nullptr, nullptr, EditorDocument::Load::inBackground);
    Defaults& store = Defaults::domain(QStringLiteral("editor.test"));
    Zoom zoom(store);
    CodeEditor editor(document, zoom);
    editor.resize(800, 600);
    editor.show();

    // What the view shows of the start; the user then scrolls and selects
    // in it before the rest is there.
    QString shown;
    bool readOnly = false, coloured = false;
    int thickness = 0, anchor = 0;
    // The start of the text is shown only for a while, so its state is copied into locals when the
    // signal comes and judged after the load.
    QObject::connect(&document, &EditorDocument::firstPartLoaded, &editor, [&] {
        KestroTextView& view = *editor.textView();
        shown = view.document()->toPlainText();
        readOnly = view.isReadOnly();
        coloured = !editor.styleLayer()->tokens().isEmpty();
        thickness = editor.gutter()->thickness();
        anchor = view.document()->findBlockByNumber(210).position();
        QTextCursor c(view.document());
        c.setPosition(anchor);
        c.setPosition(anchor + 5, QTextCursor::KeepAnchor);
        view.setTextCursor(c);
        // Setting the cursor scrolls it into view, so the scroll position is set last. The bar of
        // a plain text view counts lines, so 200 puts block 200 at the top.
        view.verticalScrollBar()->setValue(200);
    });
    ASSERT_TRUE(test::waitFor([&] { return !document.isLoading(); }, 30000));
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(QString::fromUtf8(content).startsWith(shown));
    EXPECT_LT(shown.size(), document.text().size());
    EXPECT_TRUE(readOnly);
    EXPECT_TRUE(coloured);
    // The start had the room of the whole text's line numbers.
    EXPECT_EQ(editor.gutter()->thickness(), thickness);

    // The whole text takes its place: same lines at the top, same selection,
    // and it stays so once the view settles.
    KestroTextView& view = *editor.textView();
    EXPECT_EQ(view.document(), document.textDocument());
    EXPECT_FALSE(view.isReadOnly());
    // A few turns of the event loop let late layout and scroll events arrive, as these could still
    // move the view.
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(view.visibleBlocks().first.blockNumber(), 200);
    EXPECT_EQ(view.textCursor().anchor(), anchor);
    EXPECT_EQ(view.textCursor().position(), anchor + 5);
    EXPECT_EQ(document.selection(), (EditorDocument::Selection{anchor, 5}));
    EXPECT_TRUE(test::waitFor(
        [&] { return !editor.styleLayer()->isPending() && editor.styleLayer()->tokens().size() > 10000; }, 30000));
}

TEST(CodeEditor, PutsTheCaretOfALoadingDocumentWhereItWasLeft) {
    test::TempHome home;
    const QByteArray content = backgroundLoadText("let ", "\n");
    EditorDocument document(home.write("big.swift", content), nullptr, nullptr, EditorDocument::Load::inBackground);
    // As a restored session leaves it, beyond the start shown first.
    const EditorDocument::Selection left{200000, 4};
    document.setSelection(left);
    CodeEditor editor(document);
    editor.resize(800, 600);
    editor.show();
    ASSERT_TRUE(test::waitFor([&] { return !document.isLoading(); }, 30000));
    // A separate wait, as the caret may be put in place only after the load has been reported as
    // finished.
    ASSERT_TRUE(test::waitFor([&] { return editor.textView()->textCursor().position() == left.location + left.length; }, 10000));
    EXPECT_EQ(editor.textView()->textCursor().anchor(), left.location);
    EXPECT_EQ(document.selection(), left);
}

TEST(CodeEditor, TakesOverADocumentReadiedOnTheWorker) {
    test::TempHome home;
    const QByteArray content = backgroundLoadText("\tint ", ";\n");
    const PreparedBackgroundLoads prepared;
    EditorDocument document(home.write("big.c", content), nullptr, nullptr, EditorDocument::Load::inBackground);
    // The load is finished before any editor exists, so what is checked next was made by the
    // preparer and not by a view.
    ASSERT_TRUE(test::waitFor([&] { return !document.isLoading(); }, 30000));
    QTextDocument* text = document.textDocument();
    EXPECT_EQ(document.text(), QString::fromUtf8(content));
    // Filling in the text must not count as an edit, or the first undo would empty the document.
    EXPECT_FALSE(text->isUndoAvailable());
    // Its layout was made on the worker and lives on this thread now.
    auto* layout = qobject_cast<EditorTextLayout*>(text->documentLayout());
    ASSERT_NE(layout, nullptr);
    // A QObject gets its events on the thread it belongs to, so the layout must have been moved
    // here before a view on this thread uses it.
    EXPECT_EQ(layout->thread(), QThread::currentThread());

    CodeEditor editor(document);
    editor.resize(800, 600);
    editor.show();
    ASSERT_TRUE(test::waitExposed(&editor));
    // The editor had nothing to change: same layout, font and tab stops.
    EXPECT_EQ(text->documentLayout(), layout);
    EXPECT_EQ(text->defaultFont(), editor.textView()->font());
    EXPECT_EQ(text->defaultTextOption().tabStopDistance(), editor.textView()->tabStopDistance());
    EXPECT_EQ(editor.textView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    ASSERT_TRUE(test::waitFor([&] { return !editor.gutter()->lastLabels().isEmpty(); }, 10000));
    EXPECT_EQ(editor.gutter()->lastLabels().first().number, 1);

    QTest::keyClicks(editor.textView(), "x");
    EXPECT_TRUE(document.text().startsWith("x\tint value0 = 0;"));
    text->undo();
    // After one undo the text equals the file again, so the typed letter was the only step.
    EXPECT_EQ(document.text(), QString::fromUtf8(content));

    // A text shorter than the view keeps a bar only as needed.
    EditorDocument small(home.write("small.c", "int x;\n"));
    CodeEditor shortEditor(small);
    EXPECT_EQ(shortEditor.textView()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

// Find Next moves the view to a match far down: the matches now on screen
// are marked (the view moves itself without its scroll bar telling).
TEST(CodeEditor, FindMarksTheMatchesOnScreenAfterTheViewMoves) {
    QByteArray content;
    for (int i = 0; i < 60000; ++i)
        content += "    sensor_" + QByteArray::number(i).rightJustified(5, '0') + ".read(buffer);\n";
    Fixture f("big.cpp", content);
    f.editor->showFind();
    auto* field = f.editor->findChild<QLineEdit*>();
    auto* count = f.editor->findChild<QLabel*>("FindCount");
    field->setText("sensor_4999");
    ASSERT_TRUE(test::waitFor([&] { return count->text() == "10 matches"; }, 15000));
    // All ten matches are counted, but marks are made just for those on screen.
    EXPECT_TRUE(f.view().findMarks().isEmpty()) << "none on screen at the top";
    f.editor->findNext();
    // The matches are on neighbouring lines, so when the view reaches the first, at least one more
    // should be visible with it.
    EXPECT_TRUE(test::waitFor([&] { return f.view().findMarks().size() >= 2; }, 15000));
    for (const QTextCursor& mark : f.view().findMarks())
        EXPECT_EQ(mark.selectedText(), "sensor_4999");
}
