#include "files/views/EditorTextLayout.h"

#include "files/views/EditorStyler.h"
#include "files/views/StyleLayer.h"

#include <QTextBlock>
#include <QTextDocument>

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

qreal EditorTextLayout::spacingBelow(const QTextBlock& block) const {
    qreal spacing = EditorStyler::lineSpacing(m_language) + EditorStyler::paragraphSpacing(m_language);
    const QTextBlock next = block.next();
    if (!next.isValid())
        return spacing + m_endInset;
    if (const int level = StyleLayer::headingLevel(next))
        spacing += EditorStyler::spacingBeforeHeading(level);
    return spacing;
}

QRectF EditorTextLayout::blockBoundingRect(const QTextBlock& block) const {
    QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block);
    if (!rect.isNull())
        rect.setHeight(rect.height() + spacingBelow(block));
    return rect;
}

} // namespace kestro
