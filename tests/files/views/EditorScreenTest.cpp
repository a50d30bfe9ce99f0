#include "PreviewFiles.h"
#include "files/EditorDocument.h"
#include "files/WordCount.h"
#include "files/views/CodeEditor.h"
#include "files/views/EditorScreen.h"
#include "files/views/KestroTextView.h"
#include "files/views/PreviewWidget.h"
#include "kit/UnavailableView.h"
#include "kit/Shades.h"
#include "kit/WindowAppearance.h"
#include "platform/ColorMath.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <utime.h>

using namespace kestro;

namespace {

// Moves a file's modification time, so the document sees a change on disk.
void touchLater(const QString& path, int seconds) {
    const qint64 when = QDateTime::currentSecsSinceEpoch() + seconds;
    utimbuf times{when, when};
    ::utime(QFile::encodeName(path).constData(), &times);
}

} // namespace

TEST(EditorScreen, APreviewKindPreviewsEvenWithALoadError) {
    test::TempHome home;
    const QString png = test::writePng(home, "shot.png");
    EditorDocument document(png);
    // Reloading it as text failed: it stays a preview.
    home.write("shot.png", QByteArray("\x89PNG\0\0\0binary", 14));
    touchLater(png, 5);
    document.reloadIfChangedOnDisk();
    EditorScreen screen(document);
    EXPECT_EQ(screen.content(), EditorScreen::Content::preview);
    ASSERT_NE(screen.preview(), nullptr);
    EXPECT_EQ(screen.preview()->url(), png);
    EXPECT_EQ(screen.pill(), nullptr);

    // Renamed to another preview kind: the same preview shows the new file.
    PreviewWidget* preview = screen.preview();
    const QString moved = test::writePng(home, "moved.gif");
    document.setUrl(moved);
    EXPECT_EQ(screen.preview(), preview);
    EXPECT_EQ(preview->url(), moved);
    EXPECT_EQ(preview->loadCount(), 2);
}

TEST(EditorScreen, AFileThatCannotLoadOffersTheDefaultAppUntilItLoads) {
    test::TempHome home;
    const QString path = home.write("data.txt", QByteArray("abc\0def", 7));
    EditorDocument document(path);
    ASSERT_FALSE(document.loadError().isEmpty());
    QStringList opened;
    EditorScreen screen(document, [&](const QString& target) { opened << target; });
    ASSERT_EQ(screen.content(), EditorScreen::Content::unavailable);
    UnavailableView* placeholder = screen.unavailable();
    EXPECT_EQ(placeholder->title(), QStringLiteral("Can’t Open data.txt"));
    EXPECT_EQ(placeholder->description(), document.loadError());
    EXPECT_EQ(placeholder->symbol(), "doc.questionmark");
    EXPECT_EQ(placeholder->actionButton()->text(), "Open with Default App");
    placeholder->actionButton()->click();
    EXPECT_EQ(opened, QStringList({path}));

    // Readable again and changed on disk: the reload brings the editor.
    home.write("data.txt", "hello\n");
    touchLater(path, 5);
    document.reloadIfChangedOnDisk();
    EXPECT_EQ(screen.content(), EditorScreen::Content::editor);
    EXPECT_NE(screen.editor(), nullptr);
    EXPECT_NE(screen.pill(), nullptr);
}

TEST(EditorScreen, ThePillShowsPositionOrWordsAndTheLanguage) {
    test::TempHome home;
    const struct {
        const char* name;
        const char* text;
        QStringList pill;
    } cases[] = {
        {"main.swift", "let x = 1\n", {"Ln 1, Col 1", "Swift"}},
        {"notes.md", "# One two\nthree\n", {"3 words", "Markdown"}},
        {"README", "just one", {"2 words", "Plain Text"}},
        {"data.qqq", "a b c", {"Ln 1, Col 1", "Text"}},
        {"empty.md", "", {"0 words", "Markdown"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorDocument document(home.write(c.name, c.text));
        EditorScreen screen(document);
        ASSERT_EQ(screen.content(), EditorScreen::Content::editor);
        EXPECT_EQ(screen.pill()->texts(), c.pill);
    }
}

TEST(EditorScreen, NotSavedShowsAfterAFailedSaveUntilAGoodOne) {
    test::TempHome home;
    const QString path = home.write("main.swift", "let x = 1\n");
    EditorDocument document(path);
    EditorScreen screen(document);
    screen.resize(500, 300);
    StatusPill* pill = screen.pill();

    document.setText("let x = 2\n");
    EXPECT_NE(pill->texts().first(), "Not saved"); // unsaved edits alone say nothing
    // The file changed on disk meanwhile: the save is refused.
    home.write("main.swift", "let x = 3\n");
    touchLater(path, 5);
    document.save();
    ASSERT_FALSE(document.saveError().isEmpty());
    ASSERT_EQ(pill->texts().size(), 3);
    EXPECT_EQ(pill->texts().first(), "Not saved");
    EXPECT_EQ(pill->texts().last(), "Swift");
    EXPECT_EQ(test::shownToolTip(pill->notSaved()->toolTip()), document.saveError());
    // The pill stays in the bottom-right corner as it grows.
    EXPECT_EQ(pill->geometry().right(), screen.width() - 12 - 1);
    EXPECT_EQ(pill->geometry().bottom(), screen.height() - 12 - 1);

    document.setCursorLine(3);
    document.setCursorColumn(14);
    document.save(EditorDocument::SaveIntent::user);
    EXPECT_TRUE(document.saveError().isEmpty());
    EXPECT_EQ(pill->texts(), QStringList({"Ln 3, Col 14", "Swift"}));
}

// The count follows typing once it pauses, for a short text counted on the
// spot and a long one counted on a worker; an edit made while a count runs
// is counted too.
TEST(EditorScreen, ThePillCountsTheWordsAfterEdits) {
    test::TempHome home;
    const struct {
        const char* name;
        int words;
    } cases[] = {{"short.md", 3}, {"long.md", 20000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.words < 100, 5 * c.words < WordCount::largeText); // one of each
        EditorDocument document(home.write(c.name, QString("word ").repeated(c.words).toUtf8()));
        EditorScreen screen(document);
        QTextDocument& text = *document.textDocument();
        auto wordsShown = [&](int n) {
            return test::waitFor([&] { return screen.pill()->texts().first() == QString("%1 words").arg(n); },
                                 20000);
        };
        EXPECT_TRUE(wordsShown(c.words));

        // Typing: two words in the middle, one word taken from the front,
        // and an edit joining two words into one.
        QTextCursor cursor(&text);
        cursor.setPosition(5 * (c.words / 2));
        cursor.insertText("two more ");
        cursor.setPosition(0);
        cursor.setPosition(5, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.setPosition(4);
        cursor.deleteChar();
        EXPECT_TRUE(wordsShown(c.words + 2 - 1 - 1));
        // Undone all at once, the text is counted as it was.
        while (text.isUndoAvailable())
            text.undo();
        EXPECT_TRUE(wordsShown(c.words));
    }
}

// A large file's pill shows no count while the text loads, not a count of
// the empty text it has meanwhile, and then the whole text's count.
TEST(EditorScreen, ThePillCountsALoadingFileOnlyOnceItIsThere) {
    test::TempHome home;
    const int words = 60000;
    ASSERT_GE(5 * words, EditorDocument::backgroundLoadSize);
    EditorDocument document(home.write("big.md", QString("word ").repeated(words).toUtf8()), nullptr, nullptr,
                            EditorDocument::Load::inBackground);
    ASSERT_TRUE(document.isLoading());
    EditorScreen screen(document);
    QStringList shown{screen.pill()->texts().first()};
    const auto expected = QString("%1 words").arg(words);
    ASSERT_TRUE(test::waitFor(
        [&] {
            const QString text = screen.pill()->texts().first();
            if (shown.last() != text)
                shown << text;
            return text == expected;
        },
        30000));
    EXPECT_FALSE(shown.contains("0 words")) << shown.join(" | ").toStdString();
}

// A document restored before its window is set up makes its pill outside
// the window: the pill's text must still take the window's appearance.
TEST(EditorScreen, ThePillsTextFollowsTheWindowItEndsUpIn) {
    test::TempHome home;
    EditorDocument document(home.write("notes.md", "a few words\n"));
    QWidget window;
    auto* screen = new EditorScreen(document);
    ASSERT_NE(screen->pill(), nullptr);
    const bool dark = !WindowAppearance::isDark(screen);

    WindowAppearance::setWindowAppearance(&window, dark);
    screen->setParent(&window);
    screen->show();
    window.resize(400, 300);
    window.show();
    for (QLabel* label : screen->pill()->findChildren<QLabel*>()) {
        if (label->isHidden())
            continue;
        const int lightness = label->palette().color(QPalette::WindowText).lightness();
        EXPECT_EQ(lightness > 128, dark) << label->text().toStdString();
    }
}

// The pill's texts keep their strengths where those read at 4.5:1 on the
// capsule, and are deepened where they do not (the language name drew at
// 2.2:1), in both schemes.
TEST(EditorScreen, ThePillsTextsReadOnItInBothSchemes) {
    test::TempHome home;
    EditorDocument document(home.write("main.cpp", "int x;\n"));
    for (const bool dark : {true, false}) {
        QWidget window;
        WindowAppearance::setWindowAppearance(&window, dark);
        window.resize(600, 300);
        auto* screen = new EditorScreen(document, {}, &window);
        screen->resize(600, 300);
        window.show();
        ASSERT_EQ(WindowAppearance::isDark(screen), dark);
        const QColor behind = ColorMath::over(StatusPill::fill(dark), Shades::textBackground(screen));
        int checked = 0;
        for (QLabel* label : screen->pill()->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(screen->pill()))
                continue;
            EXPECT_GE(ColorMath::contrast(label->palette().color(QPalette::WindowText), behind), 4.5)
                << label->text().toStdString() << (dark ? " dark" : " light");
            ++checked;
        }
        EXPECT_EQ(checked, 2);
    }
}

// A narrow editor's pill drops the position, then hides; a wide one shows all.
TEST(EditorScreen, ThePillShrinksAndHidesInANarrowEditor) {
    test::TempHome home;
    EditorDocument document(home.write("main.cpp", "int x;\n"));
    QWidget window;
    auto* screen = new EditorScreen(document, {}, &window);
    window.show();
    StatusPill* pill = screen->pill();
    const QStringList all{"Ln 1, Col 1", "C-family"};
    screen->resize(600, 300);
    EXPECT_EQ(pill->texts(), all);
    EXPECT_TRUE(pill->isVisible());
    // The text keeps out from under the pill: the text area ends above it.
    KestroTextView* text = static_cast<CodeEditor*>(screen->editor())->textView();
    const auto textBottom = [&] { return text->viewport()->mapTo(screen, QPoint(0, text->viewport()->height())).y(); };
    EXPECT_LE(textBottom(), pill->geometry().top());
    screen->resize(pill->width() + 40, 300);
    EXPECT_EQ(pill->texts(), QStringList{"C-family"});
    EXPECT_TRUE(pill->isVisible());
    EXPECT_LE(pill->geometry().left(), screen->width());
    screen->resize(30, 300);
    EXPECT_FALSE(pill->isVisible());
    EXPECT_EQ(text->bottomReserve(), 0);
    screen->resize(600, 300);
    EXPECT_EQ(pill->texts(), all);
    EXPECT_TRUE(pill->isVisible());
}
