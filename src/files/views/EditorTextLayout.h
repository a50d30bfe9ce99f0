#pragma once

#include "files/Language.h"

#include <QPlainTextDocumentLayout>

class QTextLayout;

namespace kestro {

// The plain-text layout with the editor's spacing: every block stands on
// the line spacing of its language (and, in prose, the paragraph spacing),
// and a Markdown heading gets its space above it. The spacing is drawn as
// room below each block and between the rows of a wrapped line, so it never
// enters the text or its undo history.
class EditorTextLayout final : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    EditorTextLayout(QTextDocument* document, Language language);

    // The document's layout of this kind, installed when it has another.
    static EditorTextLayout* install(QTextDocument* document, Language language);

    QRectF blockBoundingRect(const QTextBlock& block) const override;
    // The room below a block.
    qreal spacingBelow(const QTextBlock& block) const;
    // Extra room below the last block, so the end of the text can scroll
    // clear of the view's bottom edge.
    void setEndInset(qreal inset) { m_endInset = inset; }

protected:
    void documentChanged(int from, int removed, int added) override;

private:
    // Puts the line spacing between the rows of a wrapped line; true when a
    // row moved.
    bool spaceRows(QTextLayout& layout) const;

    Language m_language;
    qreal m_endInset = 0;
};

} // namespace kestro
