/*
 * Drives a text document through seeded random edits and, after each one, compares the text the
 * EditorDocument reports with one rebuilt from the text document. A highlighter stays attached
 * throughout, so format changes mix with real edits and must not be reported as text changes.
 */
#pragma once

#include "files/EditorDocument.h"

#include <QSignalSpy>
#include <QSyntaxHighlighter>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <random>

namespace kestro::test {

// Marks every other character bold: changes formats, never characters.
class BoldEveryOther : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;
    void highlightBlock(const QString& text) override {
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        for (int i = 0; i < text.size(); i += 2)
            setFormat(i, 1, bold);
    }
};

// Makes 400 random edits, undos and redos of the document's text document
// and checks after each that the document's text follows; highlighting
// changes no text.
inline void expectEveryEditTracked(EditorDocument& doc, unsigned seed) {
    QTextDocument* document = doc.textDocument();
    QSignalSpy textSpy(&doc, &EditorDocument::textChanged);
    BoldEveryOther highlighter(document);
    highlighter.rehighlight();
    EXPECT_EQ(textSpy.count(), 0);

    std::mt19937 random(seed);
    const QStringList pieces = {"x", "\n", "ab\ncd", "\u00e9\u00a0", "\n\n", "", "longer piece of text"};
    for (int step = 0; step < 400; ++step) {
        QTextCursor cursor(document);
        // characterCount includes the final paragraph separator, so an empty document gives 0 and
        // both positions stay 0.
        const int size = document->characterCount() - 1;
        const int a = int(random() % (size + 1));
        const int b = int(random() % (size + 1));
        switch (random() % 5) {
        case 0:
        case 1:
            // b may lie before a, which selects backwards; when they are equal, nothing is
            // replaced.
            cursor.setPosition(a);
            cursor.setPosition(b, QTextCursor::KeepAnchor);
            cursor.insertText(pieces[int(random() % pieces.size())]);
            break;
        case 2:
            cursor.setPosition(a);
            cursor.setPosition(b, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            break;
        case 3:
            document->undo();
            break;
        default:
            document->redo();
            break;
        }
        // toRawText keeps the no-break space that one piece inserts, where toPlainText would turn
        // it into a plain space; only block separators then need mapping.
        QString expected = document->toRawText();
        expected.replace(QChar::ParagraphSeparator, u'\n');
        ASSERT_EQ(doc.text(), expected) << "step " << step;
    }
    // The edits have raised the count, so the last pass is measured against it, not zero.
    const int changes = int(textSpy.count());
    highlighter.rehighlight();
    EXPECT_EQ(textSpy.count(), changes);
}

} // namespace kestro::test
