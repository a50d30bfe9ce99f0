#include "files/views/StyleLayer.h"

#include "files/EditorDocument.h"
#include "files/SpellChecker.h"

#include <QTextDocument>
#include <QTextLayout>

#include <atomic>

namespace kestro {

namespace {

// What a block was last styled with. Kept in the block itself, which no
// edit or undo records.
struct BlockStyle final : QTextBlockUserData {
    quint64 generation = 0;
    int headingLevel = 0;
};

// Unique across layers, so that a new editor of a document restyles the
// blocks an earlier one styled.
quint64 nextGeneration() {
    static std::atomic<quint64> counter{0};
    return ++counter;
}

} // namespace

StyleLayer::StyleLayer(EditorDocument& document, EditorStyler::Look look, const SpellChecker* spelling,
                       QObject* parent)
    : QObject(parent), m_document(document), m_text(*document.textDocument()), m_look(look), m_spelling(spelling),
      m_generation(nextGeneration()) {
    m_pause.setSingleShot(true);
    m_pause.setInterval(pauseMs);
    connect(&m_pause, &QTimer::timeout, this, &StyleLayer::tokenizeInBackground);
    connect(&m_text, &QTextDocument::contentsChange, this, &StyleLayer::onContentsChange);
    connect(&m_document, &EditorDocument::textReplaced, this, &StyleLayer::scheduleRestyle);
    if (source().size() < largeText)
        restyleNow();
}

const QString& StyleLayer::source() const {
    return m_document.isLoading() ? m_document.firstPart() : m_document.text();
}

int StyleLayer::headingLevel(const QTextBlock& block) {
    const auto* style = static_cast<const BlockStyle*>(block.userData());
    return style ? style->headingLevel : 0;
}

void StyleLayer::setLook(const EditorStyler::Look& look) {
    if (look.dark == m_look.dark && look.zoom == m_look.zoom)
        return;
    m_look.dark = look.dark;
    m_look.zoom = look.zoom;
    m_generation = nextGeneration();
    Q_EMIT restyled();
}

void StyleLayer::restyleNow() {
    m_pause.stop();
    QElapsedTimer timer;
    timer.start();
    QList<SyntaxToken> tokens = SyntaxHighlighter::tokens(source(), m_look.language);
    m_lastTokenizeMs = timer.elapsed();
    adopt(std::move(tokens));
}

void StyleLayer::styleFirst(qsizetype from, qsizetype to) {
    const QString& text = m_document.text();
    from = std::clamp<qsizetype>(from, 0, text.size());
    to = std::clamp<qsizetype>(to, from, text.size());
    // From the start of a line, so that line anchors hold.
    from = from > 0 ? text.lastIndexOf(u'\n', from - 1) + 1 : 0;
    QList<SyntaxToken> tokens = SyntaxHighlighter::tokens(QStringView(text).sliced(from, to - from), m_look.language);
    for (SyntaxToken& t : tokens)
        t.range.location += from;
    styleFirst(std::move(tokens));
}

void StyleLayer::styleFirst(QList<SyntaxToken> tokensOfStart) {
    m_tokens = std::move(tokensOfStart);
    m_generation = nextGeneration();
    Q_EMIT restyled();
    tokenizeInBackground();
}

void StyleLayer::tokenizeInBackground() {
    const Language language = m_look.language;
    m_worker.start(
        [shared = m_document.text(), language]() mutable {
            return SyntaxHighlighter::tokens(EditorDocument::unshared(shared), language);
        },
        [this, revision = m_revision](QList<SyntaxToken> tokens) {
            // The text changed meanwhile: tokenized again once typing pauses.
            if (revision == m_revision)
                adopt(std::move(tokens));
            else if (!m_pause.isActive())
                tokenizeInBackground();
        });
}

void StyleLayer::adopt(QList<SyntaxToken> tokens) {
    m_tokens = std::move(tokens);
    m_generation = nextGeneration();
    Q_EMIT tokensChanged();
    Q_EMIT restyled();
}

void StyleLayer::onContentsChange(int position, int removed, int added) {
    if (m_applying)
        return;
    ++m_revision;
    // Move the tokens after the edit, in place; those it touched go until
    // the next tokenization.
    const qsizetype delta = added - removed;
    const qsizetype editEnd = position + removed;
    const qsizetype from = EditorStyler::firstTokenEndingAfter(m_tokens, position);
    qsizetype touched = from;
    while (touched < m_tokens.size() && m_tokens[touched].range.location < editEnd)
        ++touched;
    m_tokens.remove(from, touched - from);
    for (qsizetype i = from; i < m_tokens.size(); ++i)
        m_tokens[i].range.location += delta;

    // Blocks the edit touched are styled again now, from the shifted tokens.
    const QTextBlock first = m_text.findBlock(position);
    QTextBlock last = m_text.findBlock(position + added);
    if (!last.isValid())
        last = m_text.lastBlock();
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        if (auto* style = static_cast<BlockStyle*>(b.userData()))
            style->generation = 0;
        styleBlock(b);
        if (b == last)
            break;
    }

    // During a replacement from outside the document's text catches up
    // only afterwards (textReplaced).
    if (m_document.text().size() == m_text.characterCount() - 1)
        scheduleRestyle();
}

void StyleLayer::scheduleRestyle() {
    if (m_lastTokenizeMs <= frameMs && m_document.text().size() < largeText)
        restyleNow();
    else
        m_pause.start();
}

void StyleLayer::styleBlocks(const QTextBlock& first, const QTextBlock& last) {
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        styleBlock(b);
        if (b == last)
            break;
    }
}

void StyleLayer::styleAll() { styleBlocks(m_text.firstBlock(), m_text.lastBlock()); }

void StyleLayer::styleBlock(QTextBlock block) {
    auto* style = static_cast<BlockStyle*>(block.userData());
    if (!style) {
        style = new BlockStyle;
        block.setUserData(style);
    }
    if (style->generation == m_generation)
        return;
    style->generation = m_generation;
    const qsizetype start = block.position();
    const qsizetype length = block.length() - 1;
    // Read-only: writing through a shared list would copy it whole.
    const QList<SyntaxToken>& tokens = m_tokens;
    QList<QTextLayout::FormatRange> formats = EditorStyler::blockFormats(tokens, start, length, m_look);
    if (m_spelling)
        for (const TokenRange& word : m_spelling->misspellings(block.text())) {
            // Code, links and tags are not prose.
            const qsizetype i = EditorStyler::firstTokenEndingAfter(tokens, start + word.location);
            if (i < tokens.size() && tokens[i].range.location < start + word.end()) {
                const TokenKind::Kind kind = tokens[i].kind.kind;
                if (kind == TokenKind::code || kind == TokenKind::link || kind == TokenKind::marker)
                    continue;
            }
            formats.append(EditorStyler::misspelling(word.location, word.length, m_look.dark));
        }
    int heading = 0;
    if (m_look.language == Language::markdown) {
        const qsizetype i = EditorStyler::firstTokenEndingAfter(tokens, start);
        if (i < tokens.size() && tokens[i].range.location == start && tokens[i].kind.kind == TokenKind::heading)
            heading = tokens[i].kind.level;
    }
    const bool headingChanged = heading != style->headingLevel;
    style->headingLevel = heading;
    QTextLayout* layout = block.layout();
    if (!layout || (layout->formats() == formats && !headingChanged))
        return;
    layout->setFormats(formats);
    // Lays the block out again; no edit, so no undo step and no change of text.
    m_applying = true;
    m_text.markContentsDirty(int(start), block.length());
    if (headingChanged && block.previous().isValid())
        m_text.markContentsDirty(block.previous().position(), block.previous().length());
    m_applying = false;
}

} // namespace kestro
