#pragma once

#include "files/SyntaxHighlighter.h"
#include "files/views/EditorStyler.h"

#include <QObject>
#include <QTextBlock>

#include <limits>

class QTextDocument;

namespace kestro {

class DisplayText;
class DocumentTokens;
class EditorDocument;
class SpellChecker;

// The editor's styling: code colours, Markdown fonts, colours and
// backgrounds, laid over the text document as each block's additional
// formats (as QSyntaxHighlighter keeps its formats), never written into the
// text, so styling is no edit and no undo step. The tokens are the
// document's own (DocumentTokens), kept with it; a block gets its formats
// when it is first drawn after they change, and the blocks an edit
// restyled get theirs at once.
class StyleLayer : public QObject {
    Q_OBJECT
public:
    static constexpr int allBlocks = std::numeric_limits<int>::max();

    // `spelling` underlines misspelled words (prose); none leaves them be.
    // With `shown`, the layer styles that copy of the document's text.
    StyleLayer(EditorDocument& document, EditorStyler::Look look, const SpellChecker* spelling = nullptr,
               QObject* parent = nullptr, DisplayText* shown = nullptr);

    const EditorStyler::Look& look() const { return m_look; }
    // A new appearance or zoom: every block is styled again when drawn.
    void setLook(const EditorStyler::Look& look);

    // Styles the blocks from `first` to `last` (inclusive) that do not yet
    // carry the current formats.
    void styleBlocks(const QTextBlock& first, const QTextBlock& last);
    void styleAll();

    DocumentTokens& documentTokens() const { return m_tokens; }
    const QList<SyntaxToken>& tokens() const;
    // True while the tokens wait for a pause or a worker.
    bool isPending() const;

    // Which heading level a block starts (0 for none); read by the layout.
    static int headingLevel(const QTextBlock& block);

Q_SIGNALS:
    // The formats of the blocks numbered `first` to `last` (inclusive)
    // changed: views repaint those of them on screen. A change of every
    // block says 0 to `allBlocks`.
    void restyled(int first, int last);

private:
    void tokensChanged(qsizetype from, qsizetype length);
    void styleBlock(QTextBlock block);

    DisplayText* m_shown = nullptr;
    QTextDocument& m_text;
    DocumentTokens& m_tokens;
    EditorStyler::Look m_look;
    const SpellChecker* m_spelling = nullptr;
    quint64 m_generation = 0;
};

} // namespace kestro
