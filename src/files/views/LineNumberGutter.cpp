#include "files/views/LineNumberGutter.h"

#include "files/DisplayText.h"
#include "files/views/EditorStyler.h"
#include "files/views/KestroTextView.h"
#include "kit/FontSize.h"
#include "platform/FixedFont.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>

#include <cmath>

namespace kestro {

LineNumberGutter::LineNumberGutter(KestroTextView* textView, bool dark, double zoom)
    : QWidget(textView), m_textView(textView), m_dark(dark), m_zoom(zoom) {
    setObjectName(QStringLiteral("LineNumberGutter"));
    setAccessibleName(QStringLiteral("Line numbers"));
    textView->setSideAreaWidth(m_thickness);
    connect(textView, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy)
            scroll(0, dy);
        else
            update(0, rect.y(), width(), rect.height());
    });
    // The caret's line number is drawn stronger: a caret moving within its
    // line (typing) changes nothing here.
    connect(textView, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        const int block = m_textView->textCursor().blockNumber();
        if (block != m_caretBlock) {
            m_caretBlock = block;
            update();
        }
    });
    connect(textView, &QPlainTextEdit::blockCountChanged, this, [this] { updateThickness(); });
    // Follows the text view's size: a gutter placed while the view was too
    // small to hold it would otherwise keep no height, and never paint.
    textView->installEventFilter(this);
    place();
    updateThickness();
}

QFont LineNumberGutter::numberFont() const {
    QFont font = FixedFont::system();
    font.setStyleHint(QFont::Monospace);
    FontSize::apply(font, 11 * m_zoom);
    return font;
}

void LineNumberGutter::setLook(bool dark, double zoom) {
    m_dark = dark;
    m_zoom = zoom;
    updateThickness();
    update();
}

void LineNumberGutter::updateThickness(int lines) {
    if (!m_textView)
        return;
    if (lines < 0)
        lines = m_textView->lineNumber(m_textView->document()->lastBlock());
    lines = std::max(lines, m_minimumLines);
    const int digits = int(QString::number(lines).size());
    const qreal w = QFontMetricsF(numberFont()).horizontalAdvance(u'8');
    const int t = int(std::ceil(w * std::max(digits, 3))) + 28;
    if (std::abs(t - m_thickness) > 0.5) {
        m_thickness = t;
        m_textView->setSideAreaWidth(t);
    }
    place();
}

bool LineNumberGutter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_textView && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void LineNumberGutter::place() {
    if (!m_textView)
        return;
    // Beside the text, not in the band kept free below it.
    const QRect content = m_textView->contentsRect();
    setGeometry(content.left(), content.top(), m_thickness, content.height() - m_textView->bottomReserve());
}

void LineNumberGutter::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    m_labels.clear();
    if (!m_textView)
        return;
    place();
    const QFont font = numberFont();
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const int caretLine = m_textView->lineNumber(m_textView->textCursor().block());
    DisplayText* shown = m_textView->displayText();
    // The viewport starts below the text view's top margin.
    const int viewportTop = m_textView->viewport()->geometry().top() - m_textView->contentsRect().top();
    QTextBlock block = m_textView->firstVisibleBlock();
    qreal top = m_textView->blockBoundingGeometry(block).translated(m_textView->contentOffset()).top() + viewportTop;
    while (block.isValid() && top <= height()) {
        // A row that continues a long line has no number of its own.
        if (block.isVisible() && !(shown && shown->isContinuation(block))) {
            const int line = m_textView->lineNumber(block);
            const bool current = line == caretLine;
            const QString label = QString::number(line);
            // Baseline on the baseline of the block's first row.
            const QTextLine first = block.layout()->lineCount() ? block.layout()->lineAt(0) : QTextLine();
            const qreal baseline = top + (first.isValid() ? first.y() + first.ascent() : metrics.ascent());
            const qreal x = m_thickness - metrics.horizontalAdvance(label) - 12;
            // Only the numbers in the area being painted are drawn.
            const QRectF row(0, baseline - metrics.ascent(), width(), metrics.height());
            if (row.intersects(event->rect())) {
                painter.setPen(current ? EditorStyler::secondaryLabelColor(m_dark)
                                       : EditorStyler::tertiaryLabelColor(m_dark));
                painter.drawText(QPointF(x, baseline), label);
            }
            m_labels.append({line, current, int(top)});
        }
        top += m_textView->blockBoundingRect(block).height();
        block = block.next();
    }
}

} // namespace kestro
