#include "files/views/EditorTextLayout.h"

#include "files/views/EditorStyler.h"
#include "files/views/StyleLayer.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace kestro {

EditorTextLayout::EditorTextLayout(QTextDocument* document, Language language)
    : QPlainTextDocumentLayout(document), m_language(language) {}

EditorTextLayout* EditorTextLayout::install(QTextDocument* document, Language language) {
    if (auto* layout = qobject_cast<EditorTextLayout*>(document->documentLayout()))
        return layout;
    auto* layout = new EditorTextLayout(document, language);
    document->setDocumentLayout(layout);
    return layout;
}

void EditorTextLayout::documentChanged(int from, int, int added) {
    // The plain-text layout lays out again the blocks from `from` to
    // `from + removed + added` of the text after the change, and when that
    // is more than one block it repaints the whole view. The removed
    // characters are gone from that text: the new ones are all that
    // changed. Counted too, a restyled block (its whole length, removed and
    // added) or a key typed in a restyled line reaches into the blocks
    // below it, and each key would repaint every line on screen.
    added = std::max(added, 1);
    QTextDocument* text = document();
    const QTextBlock block = text->findBlock(from);
    const bool oneBlock =
        block.isValid() && text->blockCount() == m_blockCount && text->findBlock(from + added - 1) == block;
    const std::optional<qreal> width = oneBlock ? rowWidth(block) : std::nullopt;
    if (!width) {
        QPlainTextDocumentLayout::documentChanged(from, 0, added);
        m_blockCount = text->blockCount();
        return;
    }
    // A change within one block, taken as the plain-text layout takes it:
    // the block laid out again, and repainted alone unless its height
    // changed. When the block was the widest, that layout would look for
    // the widest anew through every block of the text, on a key typed in a
    // line that wraps.
    const bool laidOut = block.layout()->lineCount() > 0;
    const qreal before = laidOut ? blockBoundingRect(block).height() : 0;
    layOut(block, *width);
    if (!laidOut || blockBoundingRect(block).height() == before)
        Q_EMIT updateBlock(block);
    else
        Q_EMIT update(QRectF(0., -text->documentMargin(), 1000000000., 1000000000.));
}

std::optional<qreal> EditorTextLayout::rowWidth(const QTextBlock& block) const {
    const QTextOption option = document()->defaultTextOption();
    if (option.wrapMode() == QTextOption::NoWrap ||
        (option.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators))
        return std::nullopt;
    // A new width lays every block out anew: those laid out have the rows
    // of the current one.
    for (const QTextBlock& b : {block, block.previous(), block.next()})
        if (b.isValid() && b.layout()->lineCount() > 0)
            return b.layout()->lineAt(0).width();
    return std::nullopt;
}

void EditorTextLayout::layOut(const QTextBlock& block, qreal width) {
    QTextDocument* text = document();
    const qreal margin = text->documentMargin();
    QTextLayout* layout = block.layout();
    layout->setTextOption(text->defaultTextOption());
    qreal y = 0;
    layout->beginLayout();
    for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
        row.setLeadingIncluded(true);
        row.setLineWidth(width);
        row.setPosition(QPointF(margin, y));
        y += row.height();
        if (row.leading() < 0)
            y += std::ceil(row.leading());
    }
    layout->endLayout();
    // A block wrapped into more or fewer rows changes the text's height.
    const int rows = text->lineCount();
    QTextBlock(block).setLineCount(block.isVisible() ? layout->lineCount() : 0);
    if (text->lineCount() != rows && !m_sizing) {
        m_sizing = true;
        Q_EMIT documentSizeChanged(documentSize());
        m_sizing = false;
    }
}

qreal EditorTextLayout::spacingBelow(const QTextBlock& block) const {
    qreal spacing = EditorStyler::lineSpacing(m_language) + EditorStyler::paragraphSpacing(m_language);
    const QTextBlock next = block.next();
    if (!next.isValid())
        return spacing + m_endInset;
    if (const int level = StyleLayer::headingLevel(next))
        spacing += EditorStyler::spacingBeforeHeading(level);
    return spacing;
}

bool EditorTextLayout::spaceRows(QTextLayout& layout) const {
    // The plain-text layout stacks the rows of a wrapped line without a gap;
    // they are moved apart here, once after each time the block is laid out.
    const qreal spacing = EditorStyler::lineSpacing(m_language);
    bool moved = false;
    for (int i = 1; i < layout.lineCount(); ++i) {
        const QTextLine above = layout.lineAt(i - 1);
        QTextLine row = layout.lineAt(i);
        const qreal y = above.y() + above.height() + spacing;
        if (std::abs(row.y() - y) > 0.01) {
            row.setPosition(QPointF(row.x(), y));
            moved = true;
        }
    }
    return moved;
}

QRectF EditorTextLayout::blockBoundingRect(const QTextBlock& block) const {
    QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block);
    if (rect.isNull())
        return rect;
    if (QTextLayout* layout = block.layout(); layout->lineCount() > 1 && spaceRows(*layout))
        rect = QPlainTextDocumentLayout::blockBoundingRect(block);
    rect.setHeight(rect.height() + spacingBelow(block));
    return rect;
}

} // namespace kestro
