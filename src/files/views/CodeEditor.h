#pragma once

#include "files/views/EditorStyler.h"

#include <QPointer>
#include <QTextCursor>
#include <QWidget>

class QLineEdit;
class QLabel;
class QTimer;

namespace kestro {

class EditorDocument;
class KestroTextView;
class LineNumberGutter;
class SpellChecker;
class StyleLayer;
class Zoom;

// The editing surface of one open text document: its text view over the
// document's own text, the styling laid over it, line numbers for code, and
// a find bar. Built for one document for its whole life; the document (its
// text, selection and undo history) outlives it.
class CodeEditor : public QWidget {
    Q_OBJECT
public:
    // `zoom` gives the editor area's factor and its changes.
    explicit CodeEditor(EditorDocument& document, Zoom& zoom, QWidget* parent = nullptr);
    // With the shared zoom.
    explicit CodeEditor(EditorDocument& document, QWidget* parent = nullptr);
    ~CodeEditor() override;

    // Has documents loaded in the background get their text documents ready
    // for an editor on the worker (see EditorDocument::setPreparer), so that
    // an editor takes a large one over without laying it all out again.
    static void prepareBackgroundLoads();

    EditorDocument& document() const { return m_document; }
    KestroTextView* textView() const { return m_textView; }
    LineNumberGutter* gutter() const { return m_gutter; }
    StyleLayer* styleLayer() const { return m_style; }

    // The find bar: opened with its field focused; Return and Shift-Return
    // go to the next and previous match; Escape closes it. Its keys (Ctrl+F,
    // Ctrl+G, Ctrl+Shift+G) are the Edit menu's: a key of the editor's own
    // would make them ambiguous, and then neither would act.
    void showFind();
    void hideFind();
    void findNext();
    void findPrevious();
    bool isFindVisible() const;
    // The matches counted, at most as many as the bar tells of (the marks
    // are those of them on screen).
    int matchCount() const { return m_matchCount; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Where the view stands in the start of a loading text.
    struct ShownPlace {
        int anchor = 0;
        int position = 0;
        int topBlock = 0;
        int linesIntoTop = 0;
        int horizontal = 0;
        qsizetype shownLength = 0;
        // Whether the user moved the caret or scrolled.
        bool moved = false;
    };
    // A position of the view's text in the document's text, and back (they
    // differ where the text is shown in rows, see DisplayText).
    qsizetype toText(qsizetype position) const;
    qsizetype toShown(qsizetype position) const;
    // A cursor of the view over a range of the document's text.
    QTextCursor shownRange(qsizetype from, qsizetype length) const;
    ShownPlace shownPlace() const;
    void restorePlace(const ShownPlace& place);
    void attach();
    void applyLook();
    void applyFont();
    void applyZoom();
    void copySelection();
    void restoreSelection();
    // The text the view shows, in the document's positions.
    const QString& searchedText() const;
    QString needle() const;
    // Looks for the field's text anew and marks what it finds. The text is
    // searched a slice at a time, each turn of the event loop given a few
    // milliseconds, so that no key waits for a search of a large file.
    void highlightMatches();
    void scanStep();
    void showMatches();
    void markVisibleMatches();
    // Drops the marks that no longer cover the needle after an edit, and
    // looks again once typing pauses.
    void followEdit();
    void find(bool backward);
    void seekStep();
    void stopSearches();
    EditorStyler::Look currentLook() const;

    EditorDocument& m_document;
    Zoom& m_zoom;
    KestroTextView* m_textView = nullptr;
    LineNumberGutter* m_gutter = nullptr;
    StyleLayer* m_style = nullptr;
    const SpellChecker* m_spelling = nullptr;
    QWidget* m_findBar = nullptr;
    QLineEdit* m_findField = nullptr;
    QLabel* m_findCount = nullptr;
    int m_matchCount = 0;
    // The first block on screen when the marks were last made.
    int m_markedTop = -1;
    // The search for the marks: its needle, where it goes on, what it found
    // (one more than is marked, to tell that there are more) and whether it
    // is running.
    struct Scan {
        QString needle;
        qsizetype next = 0;
        QList<qsizetype> found;
        bool running = false;
        // Whether `found` holds every match of the text as it is now.
        bool current = false;
        // Whether its marks replaced those of the search before.
        bool shown = false;
    };
    Scan m_scan;
    // A search for the next or previous match: the ranges of the text left
    // to look through, in the order they are looked through.
    struct Seek {
        bool active = false;
        bool backward = false;
        QString needle;
        QList<std::pair<qsizetype, qsizetype>> ranges;
    };
    Seek m_seek;
    QTimer* m_searchTurn = nullptr;
    QTimer* m_rescan = nullptr;
    int m_caretBeforeReplace = -1;
    bool m_dark = false;
    bool m_showsFirstPart = false;
    bool m_takingText = false;
    // Set while the view waits to show the text in rows.
    bool m_takingRows = false;
};

} // namespace kestro
