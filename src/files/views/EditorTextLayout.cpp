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
    QPlainTextDocumentLayout::documentChanged(from, 0, std::max(added, 1));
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
