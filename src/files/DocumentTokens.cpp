#include "files/DocumentTokens.h"

#include "files/EditorDocument.h"
#include "files/LongLines.h"
#include "platform/Background.h"
#include "platform/FirstFrameGate.h"

#include <utility>

namespace kestro {

DocumentTokens& DocumentTokens::of(EditorDocument& document) {
    if (auto* tokens = document.findChild<DocumentTokens*>(QString(), Qt::FindDirectChildrenOnly))
        return *tokens;
    return *new DocumentTokens(document);
}

DocumentTokens::DocumentTokens(EditorDocument& document)
    : QObject(&document), m_document(document), m_tokens(document.language()) {
    m_pause.setSingleShot(true);
    m_pause.setInterval(pauseMs);
    connect(&m_pause, &QTimer::timeout, this, &DocumentTokens::startWorker);
    connect(&document, &EditorDocument::textEdited, this, &DocumentTokens::onEdit);
    connect(&document, &EditorDocument::textReplaced, this, &DocumentTokens::retokenize);
    // The start shown while the rest loads is short: tokenized at once. The
    // whole text then keeps its tokens until a worker has made the rest.
    connect(&document, &EditorDocument::firstPartLoaded, this, &DocumentTokens::retokenize);
    connect(&document, &EditorDocument::loadingFinished, this, [this] {
        m_tokens.approximate(m_tokens.tokens());
        startWorker();
    });
    retokenize();
}

const QString& DocumentTokens::source() const {
    return m_document.isLoading() ? m_document.firstPart() : m_document.text();
}

bool DocumentTokens::nothingToColour() {
    // Very long lines show without colours: a text of nothing else (a
    // minified file) is not tokenized at all.
    if (!LongLines::coverAll(source()))
        return false;
    m_tokens = SyntaxTokens(m_tokens.language());
    changedAll();
    return true;
}

void DocumentTokens::retokenize() {
    m_pause.stop();
    if (nothingToColour())
        return;
    if (source().size() < largeText && FirstFrameGate::isOpen()) {
        m_tokens.tokenize(source());
        changedAll();
        return;
    }
    if (m_tokens.isExact())
        m_tokens.approximate({});
    changedAll();
    startWorker();
}

void DocumentTokens::tokenizeFirst(qsizetype from, qsizetype to) {
    if (m_tokens.isExact())
        return;
    // The window's first frame does not wait for a language's patterns to
    // compile: code's colours come with the worker's tokens right after.
    // Markdown's headings change the layout, so they show from the start.
    if (!FirstFrameGate::isOpen() && m_tokens.language() != Language::markdown &&
        !SyntaxHighlighter::isCompiled(m_tokens.language()))
        return;
    const QString& text = source();
    from = std::clamp<qsizetype>(from, 0, text.size());
    to = std::clamp<qsizetype>(to, from, text.size());
    // From the start of a line, so that line anchors hold; not from far
    // back in a long line, which waits for the worker.
    from = from > 0 ? text.lastIndexOf(u'\n', from - 1) + 1 : 0;
    if (to - from > largeText) {
        startWorker();
        return;
    }
    QList<SyntaxToken> tokens = SyntaxHighlighter::tokens(QStringView(text).sliced(from, to - from), m_tokens.language());
    for (SyntaxToken& t : tokens)
        t.range.location += from;
    m_tokens.approximate(std::move(tokens));
    changedAll();
    m_pause.stop();
    startWorker();
}

void DocumentTokens::onEdit(qsizetype position, qsizetype removed, qsizetype added) {
    // An edit in a very long line (shown without colours) waits for a pause.
    const bool inLongLine = LongLines::holds(m_document.text(), position);
    if (const std::optional<TokenRange> redone =
            inLongLine ? std::nullopt : m_tokens.update(m_document.text(), position, removed, added)) {
        Q_EMIT changed(redone->location, redone->length);
        return;
    }
    m_tokens.shift(position, removed, added);
    if (m_working) {
        // Taken together with the edits since the worker took its copy: one
        // stretch of the text now in place of one of the copy.
        if (!m_sinceWorker) {
            m_sinceWorker = Edit{position, removed, added};
        } else {
            Edit& since = *m_sinceWorker;
            const qsizetype start = std::min(since.position, position);
            const qsizetype endNowBefore = std::max(since.position + since.added, position + removed);
            const qsizetype endInCopy = std::max(since.position + since.removed,
                                                 position + removed - (since.added - since.removed));
            since = Edit{start, endInCopy - start, endNowBefore + (added - removed) - start};
        }
    }
    Q_EMIT changed(position, added);
    if (m_document.text().size() < largeText && !inLongLine) {
        retokenize();
        return;
    }
    m_pause.start();
}

void DocumentTokens::startWorker() {
    // One worker at a time: a running one's result is brought up to date
    // with the edits made meanwhile, or another run follows it.
    if (m_working || m_tokens.isExact() || nothingToColour())
        return;
    if (!FirstFrameGate::isOpen()) {
        if (!std::exchange(m_workerWaits, true))
            FirstFrameGate::whenOpen(this, [this] {
                m_workerWaits = false;
                startWorker();
            });
        return;
    }
    m_working = true;
    m_sinceWorker.reset();
    Background::run(
        this,
        [shared = source(), language = m_tokens.language()]() mutable {
            SyntaxTokens tokens(language);
            tokens.tokenize(EditorDocument::unshared(shared));
            return tokens;
        },
        [this](SyntaxTokens fresh) {
            m_working = false;
            if (m_sinceWorker) {
                const Edit since = *m_sinceWorker;
                m_sinceWorker.reset();
                if (!fresh.update(source(), since.position, since.removed, since.added)) {
                    if (!m_pause.isActive())
                        startWorker();
                    return;
                }
            }
            m_tokens = std::move(fresh);
            changedAll();
        });
}

void DocumentTokens::changedAll() { Q_EMIT changed(0, source().size()); }

} // namespace kestro
