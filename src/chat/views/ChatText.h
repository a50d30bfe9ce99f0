#pragma once

#include "chat/views/TextPieces.h"

#include <QColor>
#include <QHash>
#include <QTextLayout>

#include <memory>
#include <vector>

namespace kestro {

// A piece of chat text: styled runs (StyledText) in the widget's font,
// wrapped to its width or kept to its lines, with extra space between
// lines. It can be selected with the mouse (a drag, a double click for a
// word), copied with Ctrl+C or its context menu, and its links open through
// the chat's link handler (ChatContext) on a click, under a pointing hand.
// Screen readers read it as text.
class ChatText : public TextPiecesAt<int> {
    Q_OBJECT
public:
    explicit ChatText(QWidget* parent = nullptr);
    ~ChatText() override;

    // Replaces the text; the same text again changes nothing.
    void setText(StyledText text);
    const StyledText& text() const { return m_text; }
    // The text's colour where a run has none of its own.
    void setColor(const QColor& color);
    // Space added between lines, in pixels.
    void setLineSpacing(double spacing);
    // Wrapping at the width (the default), or one line per line of text at
    // its natural width.
    void setWrapping(bool wraps);
    // Read as a heading by screen readers.
    void setHeading(bool heading) { m_heading = heading; }
    bool isHeading() const { return m_heading; }

    // The selection is offsets into the text (selectionStart() and
    // selectionEnd()), empty when they are equal.
    QString selectedText() const override;

    // Where the first line's baseline lies, from the top.
    double firstBaseline() const;
    // The offset of the character boundary nearest `point`, and the
    // rectangle of the character at `offset` (widget coordinates).
    int positionAt(const QPointF& point) const override;
    QRectF characterRect(int offset) const;
    // Where the laid line at `index` lies; empty past the last line.
    QRectF lineRect(int index) const;
    // Where the text's lines lie (no wider than the longest line).
    QRectF textBounds() const;
    // The link under `point`, if any.
    QUrl linkAt(const QPointF& point) const override;

    // The text as one piece.
    bool holdsPiece(const int&) const override { return true; }
    QString pieceText(const int&) const override { return m_text.text; }
    QRect pieceRect(const int&) const override { return rect(); }
    QRectF characterRectAt(const int& offset) const override { return characterRect(offset); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wraps; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    int clamped(int offset) const override { return std::clamp(offset, 0, int(m_text.text.size())); }
    int textEnd() const override { return int(m_text.text.size()); }
    std::pair<int, int> wordAt(const QPointF& point) const override;

private:
    // A stretch of the text laid out on its own, a run of whole lines, so
    // that text added at the end of a long text (code or a log streaming
    // in) lays out only the lines it changed, and a paint draws only the
    // stretches in view.
    struct Piece {
        // Where its first character lies in the text, and how many it
        // holds, up to the line feed that ends it.
        int start = 0;
        int length = 0;
        // Its lines of text (line feeds and one).
        int lines = 1;
        QTextLayout layout;
        // The line width it is laid out on; none yet.
        int lineWidth = -1;
        double top = 0;
        double height = 0;
        double natural = 0;
        // Its widest line unwrapped, once measured (wrapping text).
        double unwrappedNatural = -1;
        // Its height at each line width it was laid out on.
        QHash<int, double> heights;
    };

    // Lays the text out for `width` (ignored without wrapping); returns the
    // height. Kept until the width, text, font or spacing change. Not
    // `whole`, a long text lays out a stretch of its pieces and estimates
    // the rest, to lay out later.
    double layOut(int width, bool whole = true) const;
    // The line width pieces are laid out on at `width`.
    int lineWidthFor(int width) const;
    // The piece's height at `lineWidth`: measured, or estimated from its
    // lines and length.
    double sizeOf(const Piece& piece, int lineWidth) const;
    // Whether `piece` is laid out now, within this turn's stretch of a long
    // text (which it takes from).
    bool mayLayOut(const Piece& piece) const;
    // Asks for the size again and paints on a later turn of the event
    // loop, which lays out the next stretch of a long text.
    void layOutLater() const;
    // Makes the pieces that are not there yet.
    void prepare() const;
    // The natural width of the longest line unwrapped (wrapping text).
    int unwrappedWidth() const;
    // Lays `piece` out on lines `lineWidth` wide; its height.
    double layOutPiece(Piece& piece, int lineWidth) const;
    // Forgets what was laid out, but for the first `keptPieces` pieces.
    void invalidate(size_t keptPieces = 0);
    // How many pieces `next` can keep: those before the last whose lines
    // and runs it holds unchanged.
    size_t reusablePieces(const StyledText& next) const;
    // The piece at height `y`, and the piece holding `offset`; both laid.
    const Piece& pieceAt(double y) const;
    const Piece& pieceHolding(int offset) const;
    // The piece at height `y`, laid out, when the rest may not be yet.
    const Piece& laidPieceAt(double y) const;
    int hit(const QPointF& point, QTextLine::CursorPosition mode) const;

    StyledText m_text;
    QColor m_color;
    double m_spacing = 0;
    bool m_wraps = true;
    bool m_heading = false;

    mutable std::vector<std::unique_ptr<Piece>> m_pieces;
    mutable int m_laidWidth = -1;
    mutable double m_laidHeight = 0;
    mutable double m_naturalWidth = 0;
    // The natural width of the longest line (unwrapped), once known.
    mutable int m_unwrappedWidth = -1;
    mutable bool m_prepared = false;
    mutable bool m_layOutPosted = false;
    // What is left of this turn's stretch (kCharactersLaidAtOnce).
    mutable qsizetype m_budget = 0;
    mutable QHash<int, int> m_heights;
};

} // namespace kestro
