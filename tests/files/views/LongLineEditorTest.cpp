#include "files/DisplayText.h"
#include "files/EditorDocument.h"
#include "files/LongLines.h"
#include "files/views/CodeEditor.h"
#include "files/views/KestroTextView.h"
#include "files/views/LineNumberGutter.h"
#include "files/views/StyleLayer.h"
#include "kit/Zoom.h"
#include "platform/Defaults.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextDocumentLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <random>

using namespace kestro;

namespace {

// Minified JSON on one line of at least `length` characters, with a few
// characters outside the basic plane.
QByteArray oneLineJson(qsizetype length) {
    QByteArray json = "[";
    for (int i = 0; json.size() < length; ++i)
        json += "{\"id\":" + QByteArray::number(i) + ",\"name\":\"item " + QByteArray::number(i) +
                (i % 7 == 0 ? " \xF0\x9F\x98\x80" : "") + "\",\"tags\":[\"a\",\"b\"]},";
    json += "{}]";
    return json;
}

// The document's text as the copy shows it: rows of one line joined, lines
// joined with a line feed.
QString shownAsText(DisplayText& shown) {
    QString text;
    QTextDocument* copy = shown.document();
    for (QTextBlock b = copy->begin(); b.isValid(); b = b.next()) {
        if (b != copy->begin() && !shown.isContinuation(b))
            text += u'\n';
        text += b.text();
    }
    return text;
}

// Where two texts first differ; -1 when they are the same (a long text is
// not worth printing).
qsizetype firstDifference(const QString& a, const QString& b) {
    const qsizetype shorter = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < shorter; ++i)
        if (a[i] != b[i])
            return i;
    return a.size() == b.size() ? -1 : shorter;
}

// Whether a row of a broken line is empty (a line may be, a row not).
bool hasEmptyRow(DisplayText& shown) {
    QTextDocument* copy = shown.document();
    for (QTextBlock b = copy->begin(); b.isValid(); b = b.next())
        if (b.length() == 1 && (shown.isContinuation(b) || (b.next().isValid() && shown.isContinuation(b.next()))))
            return true;
    return false;
}

qsizetype longestBlock(QTextDocument& document) {
    qsizetype longest = 0;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        longest = std::max<qsizetype>(longest, b.length() - 1);
    return longest;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One long-line document shown in an editor, in a window of a fixed size.
struct LongLineFixture {
    explicit LongLineFixture(const QByteArray& content, const QString& name = QStringLiteral("data.json")) {
        path = home.write(name, content);
        document = std::make_unique<EditorDocument>(path);
        document->setAutosaveEnabled([] { return false; });
        editor = std::make_unique<CodeEditor>(*document, zoom);
        editor->resize(900, 600);
        editor->show();
        QApplication::processEvents();
    }
    ~LongLineFixture() { editor.reset(); }

    KestroTextView& view() const { return *editor->textView(); }
    QTextDocument& shown() const { return *view().document(); }
    DisplayText& rows() const { return *view().displayText(); }
    void caretAt(int position) const {
        QTextCursor c = view().textCursor();
        c.setPosition(position);
        view().setTextCursor(c);
    }
    // The position of the copy where its second row starts.
    int secondRow() const { return shown().firstBlock().next().position(); }

    test::TempHome home;
    Defaults& store = Defaults::domain(QStringLiteral("editor.longlines.test"));
    Zoom zoom{store};
    QString path;
    std::unique_ptr<EditorDocument> document;
    std::unique_ptr<CodeEditor> editor;
};

} // namespace

TEST(LongLines, OnlyTextsWithAVeryLongLineAreShownInRows) {
    EXPECT_FALSE(LongLines::any(QString(DisplayText::longLine, u'x') + u'\n' + QString(10, u'y')));
    EXPECT_TRUE(LongLines::any(QStringLiteral("short\n") + QString(DisplayText::longLine + 1, u'x')));
    EXPECT_FALSE(LongLines::any(QString()));
}

// Random edits made in the rows (typing, deleting across breaks, pasting
// long and multi-line text), edits of the document from elsewhere, and
// undo and redo: after each, the document's text is the rows joined; no row
// is longer than a long line; positions map back to themselves. Undoing
// everything gives the file's text back, and saving writes exactly the text.
TEST(LongLines, EditsThroughRowsKeepTheTextExact) {
    test::TempHome home;
    const QByteArray original = "// head\n" + oneLineJson(60000) + "\nshort line\n" + oneLineJson(25000);
    const QString path = home.write(QStringLiteral("data.json"), original);
    EditorDocument doc(path);
    doc.setAutosaveEnabled([] { return false; });
    DisplayText& shown = DisplayText::of(doc);
    QTextDocument* copy = shown.document();
    ASSERT_GT(shown.breakCount(), 30);
    EXPECT_EQ(firstDifference(shownAsText(shown), doc.text()), -1);
    EXPECT_LE(longestBlock(*copy), DisplayText::rowLength);
    EXPECT_TRUE(copy->isUndoRedoEnabled() == false);

    std::mt19937 random(7);
    const QStringList pieces = {"x", "\n", "ab\ncd", "\u00e9", "", QString(12000, u'z'),
                                "{\"k\":1}\n" + QString(DisplayText::longLine + 500, u'q')};
    auto pick = [&](qsizetype below) { return qsizetype(random() % std::max<qsizetype>(below, 1)); };
    // A position not inside a surrogate pair, as a user's edits stand.
    auto whole = [](const QString& text, qsizetype at) {
        return at < text.size() && text[at].isLowSurrogate() ? at - 1 : at;
    };
    int undoable = 0;
    for (int step = 0; step < 150; ++step) {
        const int kind = int(random() % 10);
        if (kind < 6) {
            // As a view edits the rows: a selection replaced by a piece.
            QTextCursor c(copy);
            const qsizetype at = whole(copy->toRawText(), pick(copy->characterCount() - 1));
            c.setPosition(int(at));
            c.setPosition(int(whole(copy->toRawText(), std::min<qsizetype>(at + pick(kind == 0 ? 5000 : 40),
                                                                           copy->characterCount() - 1))),
                          QTextCursor::KeepAnchor);
            c.insertText(pieces[random() % pieces.size()]);
            ++undoable;
        } else if (kind < 8) {
            // As another view edits the document.
            QTextCursor c(doc.textDocument());
            const qsizetype at = whole(doc.text(), pick(doc.text().size()));
            c.setPosition(int(at));
            c.setPosition(int(whole(doc.text(), std::min<qsizetype>(at + pick(30), doc.text().size()))),
                          QTextCursor::KeepAnchor);
            c.insertText(pieces[random() % pieces.size()]);
            ++undoable;
        } else {
            QTextCursor c(copy);
            if (kind == 8)
                shown.undo(c);
            else
                shown.redo(c);
        }
        QCoreApplication::processEvents();
        ASSERT_EQ(firstDifference(shownAsText(shown), doc.text()), -1) << "step " << step;
        ASSERT_LE(longestBlock(*copy), DisplayText::longLine) << "step " << step;
        ASSERT_FALSE(hasEmptyRow(shown)) << "step " << step;
        for (int i = 0; i < 5; ++i) {
            const qsizetype at = pick(doc.text().size() + 1);
            ASSERT_EQ(shown.toText(shown.toDisplay(at)), at);
        }
    }
    ASSERT_GT(undoable, 0);
    QTextCursor c(copy);
    while (doc.textDocument()->isUndoAvailable())
        shown.undo(c);
    EXPECT_EQ(firstDifference(doc.text(), QString::fromUtf8(original)), -1);
    EXPECT_EQ(firstDifference(shownAsText(shown), doc.text()), -1);
    while (doc.textDocument()->isRedoAvailable())
        shown.redo(c);
    // (The text document's own redo need not come back to the text before
    // the undos when undos came between the edits: the rows follow it.)
    EXPECT_EQ(firstDifference(shownAsText(shown), doc.text()), -1);
    doc.save(EditorDocument::SaveIntent::user);
    EXPECT_EQ(doc.saveError(), QString());
    EXPECT_TRUE(fileBytes(path) == doc.text().toUtf8());
    // A replacement of the whole text (as a reload makes) comes in whole.
    doc.setText(QStringLiteral("a\n") + QString(DisplayText::longLine * 2, u'w'));
    EXPECT_EQ(firstDifference(shownAsText(shown), doc.text()), -1);
    EXPECT_GT(shown.breakCount(), 0);
}

// In the editor, the rows act as one line: keys that delete or move across a
// break act on the characters beside it, copying and finding see no break,
// undo is the document's, and the gutter numbers lines, not rows.
TEST(LongLines, TheEditorActsOnRowsAsOnOneLine) {
    const QByteArray json = oneLineJson(30000);
    LongLineFixture f(json);
    ASSERT_NE(f.view().displayText(), nullptr);
    ASSERT_GT(f.shown().blockCount(), 10);
    EXPECT_EQ(f.document->textDocument()->blockCount(), 1);
    const QString text = QString::fromUtf8(json);
    const int row = f.secondRow();
    const qsizetype atBreak = f.rows().toText(row);

    // Backspace at the start of a row deletes the character before the break.
    f.caretAt(row);
    QTest::keyClick(&f.view(), Qt::Key_Backspace);
    QString expected = text;
    expected.remove(atBreak - 1, 1);
    EXPECT_EQ(firstDifference(f.document->text(), expected), -1);
    // Delete at the end of a row deletes the character after it.
    const int rowEnd = f.shown().firstBlock().next().position() - 1;
    f.caretAt(rowEnd);
    QTest::keyClick(&f.view(), Qt::Key_Delete);
    expected.remove(f.rows().toText(rowEnd), 1);
    EXPECT_EQ(firstDifference(f.document->text(), expected), -1);
    EXPECT_EQ(f.shown().firstBlock().next().position(), rowEnd + 1);

    // Arrows step one character of the text across a break.
    const int secondStart = f.secondRow();
    f.caretAt(secondStart - 2);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&f.view(), Qt::Key_Right);
    EXPECT_EQ(f.rows().toText(f.view().textCursor().position()), f.rows().toText(secondStart - 2) + 3);
    QTest::keyClick(&f.view(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(&f.view(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(f.rows().toText(f.view().textCursor().position()), f.rows().toText(secondStart - 2) + 1);

    // Copying across a break copies the text, with no line break in it.
    QTextCursor across = f.view().textCursor();
    across.setPosition(secondStart - 5);
    across.setPosition(secondStart + 5, QTextCursor::KeepAnchor);
    f.view().setTextCursor(across);
    f.view().copy();
    EXPECT_EQ(QApplication::clipboard()->text(), expected.mid(f.rows().toText(secondStart - 5), 9));
    // The selection is the document's, in the document's positions.
    EXPECT_EQ(f.document->selection().location, f.rows().toText(secondStart - 5));
    EXPECT_EQ(f.document->selection().length, 9);
    EXPECT_EQ(f.document->cursorLine(), 1);
    EXPECT_EQ(f.document->cursorColumn(), f.rows().toText(secondStart + 5) + 1);

    // A match that spans a break is found and selected whole.
    const QString needle = expected.mid(f.rows().toText(secondStart) - 4, 8);
    f.caretAt(0);
    f.editor->showFind();
    f.editor->findChild<QLineEdit*>()->setText(needle);
    EXPECT_GE(f.editor->matchCount(), 1);
    const qsizetype first = expected.indexOf(needle, 0, Qt::CaseInsensitive);
    f.editor->findNext();
    const QTextCursor found = f.view().textCursor();
    EXPECT_EQ(f.rows().toText(found.selectionStart()), first);
    EXPECT_EQ(f.rows().text(found.selectionStart(), found.selectionEnd()).toLower(), needle.toLower());
    f.editor->hideFind();

    // Typing, then undo and redo from the keyboard, through the document's
    // own history.
    f.caretAt(f.secondRow() + 3);
    const QString beforeTyping = f.document->text();
    QTest::keyClicks(&f.view(), "Zq");
    EXPECT_EQ(f.document->text().size(), beforeTyping.size() + 2);
    EXPECT_TRUE(f.document->textDocument()->isUndoAvailable());
    QTest::keyClick(&f.view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(firstDifference(f.document->text(), beforeTyping), -1);
    QTest::keyClick(&f.view(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.document->text().size(), beforeTyping.size() + 2);
    QMetaObject::invokeMethod(&f.view(), "undo");
    EXPECT_EQ(firstDifference(f.document->text(), beforeTyping), -1);

    // Pasting a long line breaks it into rows as it goes in.
    QApplication::clipboard()->setText(QString(DisplayText::longLine * 3, u'p'));
    f.caretAt(f.secondRow());
    f.view().paste();
    EXPECT_LE(longestBlock(f.shown()), DisplayText::longLine);
    EXPECT_EQ(firstDifference(shownAsText(f.rows()), f.document->text()), -1);

    // Lines are numbered, rows are not.
    f.caretAt(0);
    f.view().ensureCursorVisible();
    f.view().viewport()->repaint();
    f.editor->gutter()->repaint();
    const auto labels = f.editor->gutter()->lastLabels();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first().number, 1);
    EXPECT_EQ(labels.size(), 1);

    // Saved, the file holds exactly the edited text.
    const QString edited = f.document->text();
    f.document->save(EditorDocument::SaveIntent::user);
    EXPECT_TRUE(fileBytes(f.path) == edited.toUtf8());
}

// A long line loaded in the background is shown in rows from the start of
// its text onwards, and the document itself is never laid out.
TEST(LongLines, ABackgroundLoadIsShownInRows) {
    test::TempHome home;
    const QByteArray json = oneLineJson(EditorDocument::backgroundLoadSize + 1000);
    const QString path = home.write(QStringLiteral("big.json"), json);
    Defaults& store = Defaults::domain(QStringLiteral("editor.longlines.test"));
    Zoom zoom{store};
    CodeEditor::prepareBackgroundLoads();
    EditorDocument doc(path, nullptr, nullptr, EditorDocument::Load::inBackground);
    {
        CodeEditor editor(doc, zoom);
        editor.resize(900, 600);
        editor.show();
        ASSERT_TRUE(test::waitFor([&] { return !doc.isLoading(); }, 60000));
        QApplication::processEvents();
        ASSERT_NE(editor.textView()->displayText(), nullptr);
        EXPECT_EQ(firstDifference(shownAsText(*editor.textView()->displayText()), QString::fromUtf8(json)), -1);
        EXPECT_LE(longestBlock(*editor.textView()->document()), DisplayText::rowLength);
        EXPECT_EQ(doc.textDocument()->firstBlock().layout()->lineCount(), 0);
    }
    EditorDocument::setPreparer({});
}

// The rows of a very long line show without colours; the other lines of the
// file keep theirs.
TEST(LongLines, RowsOfALongLineShowWithoutColours) {
    LongLineFixture f("{\"short\": 1}\n" + oneLineJson(30000));
    f.editor->styleLayer()->styleAll();
    EXPECT_FALSE(f.shown().firstBlock().layout()->formats().isEmpty());
    for (QTextBlock b = f.shown().firstBlock().next(); b.isValid(); b = b.next())
        ASSERT_TRUE(b.layout()->formats().isEmpty()) << b.blockNumber();
}

// A long line pasted into a document shown as it is: the view takes the
// text in rows once the edit is done, and the document lays out nothing.
TEST(LongLines, ALongLinePastedIsShownInRowsFromThenOn) {
    LongLineFixture f("{}\n");
    ASSERT_EQ(f.view().displayText(), nullptr);
    f.caretAt(1);
    const QString line = QString::fromUtf8(oneLineJson(30000));
    QApplication::clipboard()->setText(line);
    f.view().paste();
    ASSERT_TRUE(test::waitFor([&] { return f.view().displayText() != nullptr; }, 30000));
    QApplication::processEvents();
    EXPECT_EQ(firstDifference(shownAsText(f.rows()), f.document->text()), -1);
    EXPECT_LE(longestBlock(f.shown()), DisplayText::rowLength);
    EXPECT_EQ(qobject_cast<QPlainTextDocumentLayout*>(f.document->textDocument()->documentLayout()), nullptr);
    QTest::keyClicks(&f.view(), "x");
    EXPECT_EQ(f.document->text().size(), 3 + line.size() + 1);
    QTest::keyClick(&f.view(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&f.view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.document->text(), QStringLiteral("{}\n"));
    EXPECT_EQ(firstDifference(shownAsText(f.rows()), f.document->text()), -1);
}
