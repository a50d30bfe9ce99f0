#pragma once

#include "files/SyntaxHighlighter.h"
#include "files/views/EditorStyler.h"
#include "platform/LatestResult.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTextBlock>
#include <QTimer>

#include <functional>

class QTextDocument;

namespace kestro {

class EditorDocument;
class SpellChecker;

// The editor's styling: code colours, Markdown fonts, colours and
// backgrounds, laid over the text document as each block's additional
// formats (as QSyntaxHighlighter keeps its formats), never written into the
// text, so styling is no edit and no undo step. The tokens of the whole text
// are kept; a block gets its formats when it is first drawn after they
// change. After each edit the tokens are shifted at once and the whole text
// is tokenized again: right away while that takes at most a frame, otherwise
// on a worker thread once typing pauses.
class StyleLayer : public QObject {
    Q_OBJECT
public:
    // A tokenization that took longer than this makes restyling wait for a
    // pause in typing.
    static constexpr qint64 frameMs = 16;
    static constexpr int pauseMs = 150;
    // Documents at least this long (UTF-16 units) are first coloured where
    // they are seen, then as a whole off the main thread.
    static constexpr qsizetype largeText = 256 * 1024;

    // `spelling` underlines misspelled words (prose); none leaves them be.
    StyleLayer(EditorDocument& document, EditorStyler::Look look, const SpellChecker* spelling = nullptr,
               QObject* parent = nullptr);

    const EditorStyler::Look& look() const { return m_look; }
    // A new appearance or zoom: every block is styled again when drawn.
    void setLook(const EditorStyler::Look& look);

    // Styles the blocks from `first` to `last` (inclusive) that do not yet
    // carry the current formats.
    void styleBlocks(const QTextBlock& first, const QTextBlock& last);
    void styleAll();

    // Tokenizes the whole text now, on this thread.
    void restyleNow();
    // Colours the text between two positions now from its own tokens (a
    // quick first colouring of what is on screen), then tokenizes the whole
    // text on a worker thread.
    void styleFirst(qsizetype from, qsizetype to);
    // Takes tokens already made of the start of the text (while it loaded)
    // for a first colouring, then tokenizes the whole text on a worker.
    void styleFirst(QList<SyntaxToken> tokensOfStart);

    const QList<SyntaxToken>& tokens() const { return m_tokens; }
    // True while restyling waits for a pause or a worker.
    bool isPending() const { return m_pause.isActive() || m_worker.isBusy(); }
    // How long the last tokenization of the whole text took.
    qint64 lastTokenizeMs() const { return m_lastTokenizeMs; }

    // Which heading level a block starts (0 for none); read by the layout.
    static int headingLevel(const QTextBlock& block);

Q_SIGNALS:
    // New tokens of the whole text are in place (blocks are styled as drawn).
    void tokensChanged();
    // Blocks' formats changed: views repaint.
    void restyled();

private:
    // The text styled: the document's, or while it loads the start shown.
    const QString& source() const;
    void onContentsChange(int position, int removed, int added);
    void scheduleRestyle();
    void tokenizeInBackground();
    void adopt(QList<SyntaxToken> tokens);
    void styleBlock(QTextBlock block);

    EditorDocument& m_document;
    QTextDocument& m_text;
    EditorStyler::Look m_look;
    const SpellChecker* m_spelling = nullptr;
    QList<SyntaxToken> m_tokens;
    quint64 m_generation = 0;
    quint64 m_revision = 0;
    qint64 m_lastTokenizeMs = 0;
    bool m_applying = false;
    QTimer m_pause;
    LatestResult m_worker;
};

} // namespace kestro
