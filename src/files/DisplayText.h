#pragma once

#include "files/LongLines.h"

#include <QObject>
#include <QString>
#include <QTextBlock>

#include <memory>
#include <optional>
#include <vector>

class QTextCursor;
class QTextDocument;

namespace kestro {

class EditorDocument;

// The text of a document with very long lines, as a view shows it: a copy
// of the document's text in which every line longer than `longLine` is
// broken into rows of about `rowLength` characters, each row a block of its
// own. Laying out a block costs time in its length, and the view lays out a
// whole block on every edit in it; rows keep that small where one line of a
// minified file would be megabytes. The breaks are the copy's only: the
// document's text, its undo history and its saved bytes never see them.
// Edits made in the copy (typing in the view) go to the document as the same
// edits of its text; edits of the document (undo, another view, a reload)
// come back into the copy. Positions map both ways. The copy belongs to the
// document and is shared by every view of it. Main thread only.
class DisplayText : public QObject {
    Q_OBJECT
public:
    // Lines longer than this (UTF-16 units) are broken into rows.
    static constexpr qsizetype longLine = LongLines::limit;
    // The length a long line's rows are made, give or take a few
    // characters to end a row after a space or punctuation.
    static constexpr qsizetype rowLength = 2000;

    // The document's copy, made on first use.
    static DisplayText& of(EditorDocument& document);
    // The copy when one was made.
    static DisplayText* find(EditorDocument& document);

    // The text document the views show, in step with the document's text.
    QTextDocument* document();

    // A position of the copy in the document's text, and back. A position at
    // a break (the end of a row, and the start of the next) maps to the start
    // of the next row.
    qsizetype toText(qsizetype position);
    qsizetype toDisplay(qsizetype position);
    // Whether a block continues the line of the block before it.
    bool isContinuation(const QTextBlock& block);
    // The document's line (from 1) a block of the copy shows part of.
    int lineNumber(const QTextBlock& block);
    // The document's text between two positions of the copy.
    QString text(qsizetype from, qsizetype to);
    // The number of breaks.
    qsizetype breakCount() const { return qsizetype(m_breaks.size()); }

    // Replaces the selection of `cursor` (of the copy) with `text`, as an
    // edit of the document's text, and puts the cursor after it.
    void replace(QTextCursor& cursor, const QString& text);
    // Undoes or redoes the document's last edit, and puts `cursor` (of the
    // copy) where it leaves the caret.
    void undo(QTextCursor& cursor);
    void redo(QTextCursor& cursor);
    // Whether the document has an edit to undo (or, with `redo`, to redo).
    bool hasHistory(bool redo) const;

private:
    explicit DisplayText(EditorDocument& document);
    const QString& source() const;
    // Fills the copy from the document's text anew.
    void rebuild();
    void sync();
    void undoOrRedo(QTextCursor& cursor, bool redo);
    // Replaces [from, to) of the document's text with `text`; `inCopy` when
    // the copy holds the edit already.
    void editText(qsizetype from, qsizetype to, const QString& text, bool inCopy);
    // The copy's count of breaks before a position.
    qsizetype breaksBefore(qsizetype position) const;
    // The count of breaks before a position of the document's text (and at
    // it, with `atToo`).
    qsizetype breaksBeforeText(qsizetype position, bool atToo) const;
    void onDisplayChange(int position, int removed, int added);
    void onTextEdited(qsizetype position, qsizetype removed, qsizetype added);
    // Breaks the blocks between two positions of the copy that are longer
    // than a long line.
    void breakRows(qsizetype from, qsizetype to);

    EditorDocument& m_document;
    std::unique_ptr<QTextDocument> m_display;
    // The positions of the breaks in the copy, ascending: each is the block
    // separator that ends a row.
    std::vector<qsizetype> m_breaks;
    // The document's text document the copy was made from.
    const QTextDocument* m_source = nullptr;
    bool m_stale = true;
    // Set between the start and the end of a replacement of the whole text.
    bool m_replacing = false;
    // Set while the copy changes on its own: no edit of the document.
    bool m_changingCopy = false;
    // Set while an edit of the copy goes to the document: it is in the copy
    // already.
    bool m_changingText = false;
    // The last character typed or deleted in the copy, while its undo step
    // may take the next.
    struct Typed {
        qsizetype from;
        qsizetype to;
        bool inserted;
    };
    std::optional<Typed> m_lastTyped;
    // Where the document's last edit from elsewhere ended.
    qsizetype m_lastChangeEnd = -1;
};

} // namespace kestro
