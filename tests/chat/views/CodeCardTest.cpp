/*
 * Checks how a chat code card names, colours and copies its code, and how the text view behind
 * long messages lays out text that grows. The card tests go from the word given with the code to a
 * title, a language and coloured runs, then through the copy button, whose reset runs on a clock
 * the test moves by hand. The last test builds the same text twice, once in growing parts and once
 * whole, and uses the whole one as the reference for geometry, hit-testing, selection and pixels.
 */
#include "chat/views/ChatText.h"
#include "chat/views/CodeCard.h"
#include "kit/Theme.h"
#include "platform/Appearance.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace kestro;

TEST(CodeCard, NamesAndLanguages) {
    struct Case {
        std::optional<QString> word;
        QString title;
        Language language;
    };
    // Title and language are looked up separately: "js" and "javascript" share a language but read
    // "JavaScript" and "Javascript". Case does not matter for "JS", and a word without a special
    // title gets a capital first letter, so the unknown "foo" becomes "Foo" with the plain
    // language. Rows that call detect expect the language a file with that ending would get.
    const Case cases[] = {
        {std::nullopt, "Code", Language::plain},
        {"js", "JavaScript", Language::javascript},
        {"JS", "JavaScript", Language::javascript},
        {"javascript", "Javascript", Language::javascript},
        {"ts", "TypeScript", Language::typescript},
        {"typescript", "Typescript", Language::typescript},
        {"tsx", "TSX", Language::detect("code.tsx")},
        {"jsx", "JSX", Language::detect("code.jsx")},
        {"py", "Python", Language::python},
        {"python", "Python", Language::python},
        {"sh", "Shell", Language::shell},
        {"bash", "Shell", Language::detect("code.bash")},
        {"zsh", "Shell", Language::detect("code.zsh")},
        {"console", "Shell", Language::shell},
        {"shell", "Shell", Language::shell},
        {"json", "JSON", Language::json},
        {"yml", "YAML", Language::yaml},
        {"yaml", "YAML", Language::yaml},
        {"html", "HTML", Language::html},
        {"css", "CSS", Language::css},
        {"md", "Markdown", Language::markdown},
        {"swift", "Swift", Language::swift},
        {"rs", "Rust", Language::rust},
        {"rust", "Rust", Language::rust},
        {"go", "Go", Language::go},
        {"rb", "Ruby", Language::ruby},
        {"ruby", "Ruby", Language::ruby},
        {"diff", "Diff", Language::detect("code.diff")},
        {"sql", "SQL", Language::detect("code.sql")},
        {"c++", "C++", Language::detect("code.cpp")},
        {"objc", "Objc", Language::detect("code.m")},
        {"kotlin", "Kotlin", Language::detect("code.kt")},
        {"xml", "Xml", Language::detect("code.xml")},
        {"foo", "Foo", Language::plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word.value_or("(none)").toStdString());
        // displayName is only asked when there is a word; for the row without one, the title is
        // checked through the card built below.
        EXPECT_EQ(c.word ? CodeCard::displayName(*c.word) : QStringLiteral("Code"), c.title);
        EXPECT_EQ(CodeCard::language(c.word), c.language);
        CodeCard card(c.word, "x");
        EXPECT_EQ(card.title(), c.title);
    }
    // The table row for "c++" only shows agreement with detect, so this pins the actual language.
    EXPECT_EQ(CodeCard::language(QStringLiteral("c++")), Language::cFamily);
}

TEST(CodeCard, ColoursBelowTheCapAndByKind) {
    QWidget view;
    const QString line = QStringLiteral("let a = 1; // note\n");
    QString code;
    // A line has 19 characters, so the loop stops after 2106 lines at 40014, enough to cut both
    // 39999 and 40000 characters from the same code.
    while (code.size() < 40000)
        code += line;
    const QString below = code.left(39999);
    const QString at = code.left(40000);
    // The cap is exclusive: 39999 characters still get colours and 40000 get none. Both cuts are
    // the same JavaScript, so only the length can make the difference.
    EXPECT_FALSE(CodeCard::highlighted(below, QStringLiteral("js"), &view).formats.isEmpty());
    EXPECT_TRUE(CodeCard::highlighted(at, QStringLiteral("js"), &view).formats.isEmpty());
    // This line gets colours as "js" above, so the empty result here comes from the word: an
    // unknown one and a missing one both leave the text plain.
    EXPECT_TRUE(CodeCard::highlighted(line, QStringLiteral("foo"), &view).formats.isEmpty());
    EXPECT_TRUE(CodeCard::highlighted(line, std::nullopt, &view).formats.isEmpty());

    // Markdown: headings, strong and emphasis in the label colour, quotes in
    // the secondary one, links and markers in the marker colour, inline
    // code as strings.
    const QString md = QStringLiteral("# Title\n**bold** *it* `code` [a](b)\n> quoted\n- item\n");
    const StyledText styled = CodeCard::highlighted(md, QStringLiteral("md"), &view);
    // The expected theme colours are resolved for the light appearance, matching the black label
    // colour below.
    const bool dark = false;
    const auto colourAt = [&](const QString& piece) {
        // Only the first character of the piece's first occurrence is looked up, and the first run
        // covering it decides. Without such a run the result is an invalid colour, which differs
        // from the expected ones.
        const qsizetype at = md.indexOf(piece);
        for (const QTextLayout::FormatRange& range : styled.formats)
            if (at >= range.start && at < range.start + range.length)
                return range.format.foreground().color();
        return QColor();
    };
    const QColor label(0, 0, 0, 217);
    EXPECT_EQ(colourAt("Title"), label);
    EXPECT_EQ(colourAt("bold"), label);
    EXPECT_EQ(colourAt("it"), label);
    EXPECT_EQ(colourAt("code"), Theme::Syntax::string().resolve(dark));
    // rgb() leaves out the alpha, so the quote must share the label's base colour here, and its
    // weaker opacity is checked on its own in the next line.
    EXPECT_EQ(colourAt("quoted").rgb(), label.rgb());
    EXPECT_NEAR(colourAt("quoted").alphaF(), 0.6, 0.01);
    EXPECT_EQ(colourAt("- "), Theme::Syntax::marker().resolve(dark));
}

// Copy puts the code on the clipboard and reads "Copied" until 1.4 s after
// each click; a second click does not put the first reset off.
TEST(CodeCard, CopyFeedbackOnAManualClock) {
    qputenv("KESTRO_REDUCE_MOTION", "1");
    // The variable is unset on leaving the test, so tests that run later in the same process do
    // not inherit it.
    const auto restore = qScopeGuard([] { qunsetenv("KESTRO_REDUCE_MOTION"); });
    // Declared before the card so that it is destroyed after it: the card is handed this clock's
    // timers.
    test::ManualClock clock;
    CodeCard card(QStringLiteral("sh"), QStringLiteral("make test\nmake run"), nullptr, clock.timers());
    QAbstractButton* copy = card.copyButton();
    EXPECT_EQ(copy->accessibleName(), "Copy");
    EXPECT_EQ(copy->toolTip(), "Copy Code");
    // Emptied first, so the text found after the click can only have come from that click.
    QGuiApplication::clipboard()->clear();

    copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "make test\nmake run");
    EXPECT_TRUE(card.isCopied());
    EXPECT_EQ(copy->accessibleName(), "Copied");
    clock.advance(std::chrono::milliseconds(1000));
    copy->click();
    EXPECT_TRUE(card.isCopied());
    clock.advance(std::chrono::milliseconds(399));
    EXPECT_TRUE(card.isCopied());
    clock.advance(std::chrono::milliseconds(1)); // 1.4 s after the first click, 0.4 s after the second
    EXPECT_FALSE(card.isCopied());
    EXPECT_EQ(copy->accessibleName(), "Copy");
    // Now at 2.4 s, which is 1.4 s after the second click; the card must still read "Copy".
    clock.advance(std::chrono::milliseconds(1000));
    EXPECT_FALSE(card.isCopied());

    // New code of the same card keeps it; its colours follow the new word.
    copy->click();
    // The clock has not moved since the click, so only the change of content could have ended the
    // copied state here.
    card.setContent(QStringLiteral("py"), QStringLiteral("print(1)"));
    EXPECT_TRUE(card.isCopied());
    EXPECT_EQ(card.title(), "Python");
    EXPECT_EQ(card.codeView()->text().text, "print(1)");
}

// Long text that streams in (code, or a log in a paragraph) is laid out a
// stretch of lines at a time and keeps the stretches it already laid out;
// grown bit by bit, then changed above its end in its text and in its
// runs, it must lie, hit-test, select and draw exactly as the same text
// given whole, unwrapped and wrapped.
TEST(CodeCard, LongTextGrownInPartsLiesAsWhole) {
    QString code;
    for (int i = 0; i < 700; ++i)
        code += (i == 400 ? QStringLiteral("let widest_line_of_all = %1; // the longest one here, by far\n")
                          : i % 50 == 7 ? QStringLiteral("// näive ünïcode %1 \u2014 \u4e2d\u6587\n")
                                        : QStringLiteral("x%1 = y;\n"))
                    .arg(i);
    // The last line, number 700, has no line feed, which the offsets gathered below have to allow
    // for.
    code += QStringLiteral("end");
    // A bold run early on, and one over the text's last characters.
    const auto styled = [](const QString& text, int earlyEnd) {
        const auto bold = [](int start, int length) {
            QTextLayout::FormatRange range;
            range.start = start;
            range.length = length;
            range.format.setFontWeight(QFont::Bold);
            return range;
        };
        // The second run sits on the last three characters of whatever is passed, so it moves with
        // every cut. At the first cut, of ten characters, the early run starting at 100 lies
        // wholly past the text.
        return StyledText{text, {bold(100, earlyEnd - 100), bold(int(text.size()) - 3, 3)}};
    };
    const QFont font(QStringLiteral("monospace"), 10);
    for (const bool wraps : {false, true}) {
        SCOPED_TRACE(wraps ? "wrapped" : "unwrapped");
        const int width = 260;
        const auto make = [&] {
            auto view = std::make_unique<ChatText>();
            view->setWrapping(wraps);
            view->setFont(font);
            view->setLineSpacing(2);
            return view;
        };
        // As a layout asks: its size, and its height at the width it gets.
        const auto measure = [&](const ChatText& view) { return std::pair(view.sizeHint(), view.heightForWidth(width)); };
        auto grown = make();
        QString text = code;
        const qsizetype lineFeedOfLine300 = text.indexOf(QStringLiteral("\nx301 ="));
        for (const qsizetype end : {qsizetype(10), qsizetype(2000), lineFeedOfLine300, lineFeedOfLine300 + 1,
                                    text.size() - 5, text.size() - 3}) {
            grown->setText(styled(text.left(end), 200));
            (void)measure(*grown);
        }
        text.replace(QStringLiteral("x10 = y;"), QStringLiteral("x10 = z;"));
        grown->setText(styled(text.left(text.size() - 1), 200));
        (void)measure(*grown);
        // Adds the last character and stretches the early bold run from 200 to 240, so the runs
        // change above the end while the text there stays the same.
        grown->setText(styled(text, 240));
        auto whole = make();
        whole->setText(styled(text, 240));

        // Stops the test on a mismatch, since both views are given one common size below and
        // comparing positions would mean little.
        ASSERT_EQ(measure(*grown), measure(*whole));
        const QSize size = wraps ? QSize(width, whole->heightForWidth(width)) : whole->sizeHint();
        whole->resize(size);
        grown->resize(size);
        QList<int> offsets;
        for (const int line : {0, 1, 255, 256, 257, 300, 301, 400, 511, 512, 513, 699, 700}) {
            qsizetype start = 0;
            for (int i = 0; i < line; ++i)
                start = text.indexOf(QLatin1Char('\n'), start) + 1;
            offsets << int(start) << int(start) + 1 << int(text.indexOf(QLatin1Char('\n'), start));
            EXPECT_EQ(grown->lineRect(line), whole->lineRect(line)) << "line " << line;
            if (wraps) {
                EXPECT_LE(grown->lineRect(line).width(), width) << "line " << line;
            }
        }
        for (const int offset : offsets) {
            if (offset < 0)
                continue;
            const QRectF box = whole->characterRect(offset);
            EXPECT_EQ(grown->characterRect(offset), box) << "offset " << offset;
            // A quarter of the way into the box rather than on its edge, so the point belongs
            // clearly to this character and not to the gap after it.
            const QPointF inside = box.topLeft() + QPointF(box.width() / 4, box.height() / 2);
            EXPECT_EQ(grown->positionAt(inside), whole->positionAt(inside)) << "offset " << offset;
        }
        const int x600 = int(text.indexOf(QStringLiteral("x600"))) + 1;
        const QRectF x600Box = grown->characterRect(x600);
        EXPECT_EQ(grown->positionAt(QPointF(x600Box.left() + x600Box.width() / 4, x600Box.center().y())), x600);

        // A selection from the first stretch into the third copies as
        // written.
        const int from = int(text.indexOf(QStringLiteral("x100 ")));
        const int to = int(text.indexOf(QStringLiteral("x600 ")));
        grown->setSelection(from, to);
        whole->setSelection(from, to);
        EXPECT_EQ(grown->selectedText(), text.mid(from, to - from));
        // Grabbed with the same selection set on both, so the highlight is compared along with the
        // glyphs and the bold runs.
        EXPECT_EQ(grown->grab().toImage(), whole->grab().toImage());
    }
}
