#pragma once

#include "files/SyntaxHighlighter.h"

#include <QObject>
#include <QTimer>

#include <optional>

namespace kestro {

class EditorDocument;

// The syntax tokens of an open document, kept with it for as long as it is
// open, so a view that shows the document again finds them made. Each edit
// tokenizes again only around itself, at once; an edit whose effect runs
// far (a comment opened above a long text) and a text replaced whole are
// tokenized whole on a worker once typing pauses, and the latest result
// wins. Until then the tokens after the edit move with the text. The
// tokens are always those of the document's text (while it loads, of the
// start shown meanwhile). While the app's first frame is not on screen yet
// (FirstFrameGate), every text is coloured as a large one: what the view
// shows at once, the rest on a worker after that frame. Main thread only.
class DocumentTokens : public QObject {
    Q_OBJECT
public:
    // Quiet time after an edit before a worker tokenizes the whole text.
    static constexpr int pauseMs = 150;
    // Texts at least this long (UTF-16 units) are tokenized whole on a
    // worker, shorter ones at once.
    static constexpr qsizetype largeText = 256 * 1024;

    // The document's tokens, made with it on first use.
    static DocumentTokens& of(EditorDocument& document);

    const QList<SyntaxToken>& tokens() const { return m_tokens.tokens(); }
    // True while the tokens only approximate the text: a tokenization waits
    // for a pause or runs on a worker.
    bool isPending() const { return !m_tokens.isExact(); }

    // Colours the text between two positions from its own tokens now (a
    // quick first colouring of what is on screen) while the whole text is
    // tokenized on a worker; nothing when the tokens are exact already.
    void tokenizeFirst(qsizetype from, qsizetype to);

Q_SIGNALS:
    // The tokens over [from, from + length) of the text may have changed.
    void changed(qsizetype from, qsizetype length);

private:
    explicit DocumentTokens(EditorDocument& document);

    // One edit, or several taken together: `added` characters at `position`
    // of the text now stand where `removed` were.
    struct Edit {
        qsizetype position;
        qsizetype removed;
        qsizetype added;
    };
    const QString& source() const;
    void onEdit(qsizetype position, qsizetype removed, qsizetype added);
    // Makes the tokens exact and empty when the text has nothing to colour.
    bool nothingToColour();
    void retokenize();
    void startWorker();
    void changedAll();

    EditorDocument& m_document;
    SyntaxTokens m_tokens;
    QTimer m_pause;
    bool m_working = false;
    // A worker waits for the first frame.
    bool m_workerWaits = false;
    // The edits since the running worker took its copy of the text.
    std::optional<Edit> m_sinceWorker;
};

} // namespace kestro
