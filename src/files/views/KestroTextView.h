#pragma once

#include "files/Language.h"

#include <QMargins>
#include <QPlainTextEdit>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace kestro {

// The text widget every open text document is edited in. It shows the
// document's own QTextDocument, so typing, list continuation and indentation
// land in the document's undo history whichever view made them. By the
// document's language it keeps code in narrow margins and prose in a centred
// column, repeats and deepens indentation in code, and continues, indents
// and ends lists in prose. It records itself as the editor that last had the
// keyboard focus (EditorFocus). Main thread only.
class DisplayText;
class SpellChecker;

class KestroTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    // The text of one indentation step.
    static inline const QString indentUnit = QStringLiteral("    ");
    // The caret's width; it is drawn in the brand colour.
    static constexpr int caretWidth = 2;

    explicit KestroTextView(QWidget* parent = nullptr);

    Language language() const { return m_language; }
    // Set once, right after the view is made.
    void setLanguage(Language language);

    // Shows a document's text through a copy broken into rows (see
    // DisplayText): undo, copying, pasting and the keys that would act on a
    // row's break act on the document's text instead. None for a document
    // shown as it is.
    void setDisplayText(DisplayText* shown) { m_shown = shown; }
    DisplayText* displayText() const { return m_shown; }
    // The document's line (from 1) a block shows; 0 for a row that continues
    // a line.
    int lineNumber(const QTextBlock& block) const;

    // Offers spelling suggestions in the context menu (prose).
    void setSpellChecker(const SpellChecker* spelling) { m_spelling = spelling; }

    // The editor area's zoom factor, which the prose column follows.
    void setZoom(double zoom);
    // The room left of the text taken by a side area (the line numbers).
    void setSideAreaWidth(int width);
    int sideAreaWidth() const { return m_sideAreaWidth; }

    // The inset of the text from the view's edges: left and right, top and
    // bottom. Code: 8 by 16; prose: a column 700 × zoom wide, centred, never
    // nearer than 24 to an edge, 40 above and below.
    QSize insets() const { return m_insets; }
    static QSize insetsFor(Language language, int viewWidth, double zoom);
    void updateInsets();
    // A band along the bottom edge kept free of text, for what floats over
    // the view there (the status pill).
    void setBottomReserve(int pixels);
    int bottomReserve() const { return m_bottomReserve; }

    // The key actions of Return, Tab and Shift-Tab.
    void insertNewline();
    void insertTab();
    void insertBacktab();
    // Indents or outdents the caret's line when it is a list item; false
    // (and nothing changed) when it is not.
    bool continueListIndent(bool outdent);

    // The list marker at the start of a line ("- [x] " of "  - [x] buy"),
    // without its indentation; none when the line starts no list item.
    static std::optional<QString> listMarker(QStringView line);
    // The marker of the next item: the number plus one, or for a bullet the
    // same marker with its box emptied.
    static QString nextMarker(const QString& marker);

    // The first and last blocks on screen.
    std::pair<QTextBlock, QTextBlock> visibleBlocks() const;

    // Repaints the blocks numbered `first` to `last` (inclusive) where they
    // are on screen, and nothing else.
    void updateBlocks(int first, int last);

    // The find bar's marks, in the order of the text: each drawn as a fill
    // under its text. (An extra selection draws its line of text once more
    // for each, and a screen of a minified file can hold a thousand.)
    void setFindMarks(QList<QTextCursor> marks, const QColor& colour);
    const QList<QTextCursor>& findMarks() const { return m_findMarks; }

    // Called before each paint with the blocks about to be drawn.
    std::function<void(const QTextBlock& first, const QTextBlock& last)> aboutToPaint;

    // The block and its on-screen geometry, for the side area.
    using QPlainTextEdit::blockBoundingGeometry;
    using QPlainTextEdit::blockBoundingRect;
    using QPlainTextEdit::contentOffset;
    using QPlainTextEdit::firstVisibleBlock;

public Q_SLOTS:
    // Undo and redo the document's edits (the Edit menu's Undo and Redo too).
    void undo();
    void redo();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // Replaces [from, to) with `text` as one undoable edit.
    void replace(int from, int to, const QString& text);

    void undoOrRedo(bool redo);
    // Moves the caret across a row's break before a key that would delete
    // the break, so that it deletes the character beyond it.
    void stepOffBreak(QKeyEvent* event);
    void updateQueuedBlocks();

    void paintFindMarks(const QRect& area, const QTextBlock& top, const QTextBlock& bottom);

    QList<QTextCursor> m_findMarks;
    QColor m_findMarkColour;
    DisplayText* m_shown = nullptr;
    Language m_language = Language::plain;
    const SpellChecker* m_spelling = nullptr;
    double m_zoom = 1.0;
    int m_sideAreaWidth = 0;
    QSize m_insets{-1, -1};
    int m_bottomReserve = 0;
    // The viewport width the text was last wrapped for.
    int m_wrapWidth = -1;
    // The blocks to repaint once the event that asked is done.
    std::optional<std::pair<int, int>> m_blocksToUpdate;
};

} // namespace kestro
