#pragma once

#include "files/Language.h"

#include <QPlainTextDocumentLayout>

#include <optional>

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
    // The width of the rows the text wraps into, as a block beside or at
    // `block` was laid out; none when lines do not wrap or no such block
    // is laid out.
    std::optional<qreal> rowWidth(const QTextBlock& block) const;
    // Lays a block out in rows of `width`, as the plain-text layout does
    // but without its search of every block for the widest, which wrapped
    // text has no use for.
    void layOut(const QTextBlock& block, qreal width);

    // Puts the line spacing between the rows of a wrapped line; true when a
    // row moved.
    bool spaceRows(QTextLayout& layout) const;

    Language m_language;
    qreal m_endInset = 0;
    // The number of blocks when the plain-text layout last took a change.
    int m_blockCount = -1;
    bool m_sizing = false;
};

} // namespace kestro
