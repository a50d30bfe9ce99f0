#pragma once

#include "chat/views/StyledText.h"
#include "chat/views/TextSelection.h"

#include <QColor>
#include <QHash>
#include <QTextLayout>
#include <QUrl>
#include <QWidget>

namespace kestro {

// A piece of chat text: styled runs (StyledText) in the widget's font,
// wrapped to its width or kept to its lines, with extra space between
// lines. It can be selected with the mouse (a drag, a double click for a
// word), copied with Ctrl+C or its context menu, and its links open through
// the chat's link handler (ChatContext) on a click, under a pointing hand.
// Screen readers read it as text.
class ChatText : public QWidget {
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

    // The selection, as offsets into the text; empty when start == end.
    int selectionStart() const { return std::min(m_anchor, m_cursor); }
    int selectionEnd() const { return std::max(m_anchor, m_cursor); }
    void setSelection(int start, int end);
    QString selectedText() const;
    void copy() const;

    // Where the first line's baseline lies, from the top.
    double firstBaseline() const;
    // The offset of the character boundary nearest `point`, and the
    // rectangle of the character at `offset` (widget coordinates).
    int offsetAt(const QPointF& point) const;
    QRectF characterRect(int offset) const;
    // Where the laid line at `index` lies; empty past the last line.
    QRectF lineRect(int index) const;
    // Where the text's lines lie (no wider than the longest line).
    QRectF textBounds() const;
    // The link under `point`, if any.
    QUrl linkAt(const QPointF& point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wraps; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Lays the text out for `width` (ignored without wrapping); returns the
    // height. Kept until the width, text, font or spacing change.
    double layOut(int width) const;
    void invalidate();
    int hit(const QPointF& point, QTextLine::CursorPosition mode) const;
    void select(int anchor, int cursor);
    TextSelection::Actions actions();

    StyledText m_text;
    QColor m_color;
    double m_spacing = 0;
    bool m_wraps = true;
    bool m_heading = false;

    mutable QTextLayout m_layout;
    mutable int m_laidWidth = -1;
    mutable double m_laidHeight = 0;
    mutable double m_naturalWidth = 0;
    // The natural width of the longest line (unwrapped), once known.
    mutable int m_unwrappedWidth = -1;
    mutable bool m_prepared = false;
    mutable QHash<int, int> m_heights;

    int m_anchor = 0;
    int m_cursor = 0;
    TextSelection::Gesture m_gesture;
};

} // namespace kestro
