#include "files/views/StyleLayer.h"

#include "files/DisplayText.h"
#include "files/DocumentTokens.h"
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
                       QObject* parent, DisplayText* shown)
    : QObject(parent), m_shown(shown), m_text(shown ? *shown->document() : *document.textDocument()),
      m_tokens(DocumentTokens::of(document)), m_look(look),
      m_spelling(spelling), m_generation(nextGeneration()) {
    connect(&m_tokens, &DocumentTokens::changed, this, &StyleLayer::tokensChanged);
}

const QList<SyntaxToken>& StyleLayer::tokens() const { return m_tokens.tokens(); }
bool StyleLayer::isPending() const { return m_tokens.isPending(); }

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
    Q_EMIT restyled(0, allBlocks);
}

void StyleLayer::tokensChanged(qsizetype from, qsizetype length) {
    // The few lines an edit changed are styled again at once, so the paint
    // the edit causes shows them right; more wait until they are drawn.
    constexpr int restyledAtOnce = 64;
    const qsizetype to = from + length;
    if (m_shown) {
        from = m_shown->toDisplay(from);
        length = m_shown->toDisplay(to) - from;
    }
    const QTextBlock first = m_text.findBlock(int(from));
    QTextBlock last = m_text.findBlock(int(from + length));
    if (!last.isValid())
        last = m_text.lastBlock();
    if (!first.isValid() || last.blockNumber() - first.blockNumber() > restyledAtOnce) {
        m_generation = nextGeneration();
        Q_EMIT restyled(0, allBlocks);
        return;
    }
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        if (auto* style = static_cast<BlockStyle*>(b.userData()))
            style->generation = 0;
        styleBlock(b);
        if (b == last)
            break;
    }
    // A heading's change moves the block above it apart from it.
    Q_EMIT restyled(std::max(0, first.blockNumber() - 1), last.blockNumber());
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
    // A block holds no break of the copy: it is one stretch of the text.
    const qsizetype start = m_shown ? m_shown->toText(block.position()) : block.position();
    const qsizetype length = block.length() - 1;
    // Read-only: writing through a shared list would copy it whole.
    const QList<SyntaxToken>& tokens = m_tokens.tokens();
    // The rows of a very long line show without colours: a minified file's
    // tokens would split each row into hundreds of runs to shape.
    const bool plain = m_shown && (m_shown->isContinuation(block) ||
                                   (block.next().isValid() && m_shown->isContinuation(block.next())));
    QList<QTextLayout::FormatRange> formats =
        plain ? QList<QTextLayout::FormatRange>() : EditorStyler::blockFormats(tokens, start, length, m_look);
    if (m_spelling && !plain)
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
    m_text.markContentsDirty(block.position(), block.length());
    if (headingChanged && block.previous().isValid())
        m_text.markContentsDirty(block.previous().position(), block.previous().length());
}

} // namespace kestro
