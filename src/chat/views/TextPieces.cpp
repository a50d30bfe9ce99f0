/*
 * Lays out, hit-tests and formats text held in a QTextLayout, and turns mouse, key, focus and
 * palette events into selection, copying and link opening for a widget that draws such text. The
 * LaidText functions keep no state: callers pass the layout and get offsets, rectangles or format
 * ranges back. The TextPieces handlers share one gesture object, which is told of the press, asked
 * during moves and asked again on release whether a link was clicked. Where text lies and what is
 * selected come from virtual methods, so the handlers work in widget points only.
 */
#include "chat/views/TextPieces.h"

#include "chat/ChatFileLinks.h"
#include "chat/ChatInline.h"
#include "chat/views/ChatContext.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>

#include <cmath>

namespace kestro {

// --- Laid text -------------------------------------------------------------

QString LaidText::lines(const QString& text) {
    QString laid = text;
    laid.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
    return laid;
}

QTextOption LaidText::option(bool wraps) {
    QTextOption option;
    option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    return option;
}

double LaidText::layOut(QTextLayout& layout, double lineWidth, double spacing, double* widest) {
    double y = 0;
    double natural = 0;
    int count = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Setting the width is what fills the line with text, so it must come before the height
        // and natural width are read and before the next line is created.
        line.setLineWidth(lineWidth);
        if (count++)
            y += spacing;
        line.setPosition(QPointF(0, y));
        y += line.height();
        natural = std::max(natural, line.naturalTextWidth());
    }
    layout.endLayout();
    if (widest)
        *widest = natural;
    return y;
}

int LaidText::hit(const QTextLayout& layout, const QPointF& at, QTextLine::CursorPosition mode) {
    const int count = layout.lineCount();
    for (int i = 0; i < count; ++i) {
        const QTextLine line = layout.lineAt(i);
        const double bottom = i + 1 < count ? layout.lineAt(i + 1).y() : line.y() + line.height();
        if (at.y() < bottom || i + 1 == count)
            return line.xToCursor(at.x(), mode);
    }
    return 0;
}

QRectF LaidText::characterRect(const QTextLayout& layout, int offset) {
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const int end = line.textStart() + line.textLength();
        // The end is included, so the offset after the last character still has a place. Where one
        // line ends at 5 and the next starts at 5, offset 5 is found on the first.
        if (offset >= line.textStart() && offset <= end) {
            const double x = line.cursorToX(offset);
            const double next = line.cursorToX(std::min(offset + 1, end));
            // At a line's end both x values are equal, and in right-to-left text the difference is
            // negative; the rectangle stays at least 1 wide either way.
            return QRectF(x, line.y(), std::max(next - x, 1.0), line.height());
        }
    }
    return {};
}

bool LaidText::isOverText(const QTextLayout& layout, const QPointF& at) {
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // The line's rectangle spans the whole width it was laid out with, so the natural width
        // has to cut off the blank rest. Points in the spacing between lines give false, unlike in
        // hit().
        if (line.rect().contains(at) && at.x() <= line.x() + line.naturalTextWidth())
            return true;
    }
    return false;
}

QUrl LaidText::anchorAt(const StyledText& text, int offset) {
    // Ranges are half open: a link starting at 4 with length 3 holds offsets 4 to 6, not 7.
    for (const QTextLayout::FormatRange& range : text.formats)
        if (range.format.isAnchor() && offset >= range.start && offset < range.start + range.length)
            return QUrl(range.format.anchorHref());
    return {};
}

QList<QTextLayout::FormatRange> LaidText::selection(int from, int to, const QColor& highlight) {
    if (to <= from)
        return {};
    QTextLayout::FormatRange selected;
    selected.start = from;
    selected.length = to - from;
    selected.format.setBackground(highlight);
    return {selected};
}

QTextCharFormat LaidText::codeFormat(const QString& family, double pointSize) {
    QTextCharFormat code;
    code.setFontFamilies(QStringList{family});
    code.setFontFixedPitch(true);
    code.setFontPointSize(pointSize);
    return code;
}

QList<QTextLayout::FormatRange> LaidText::measuringFormats(const ChatInline::Markup& markup,
                                                           const QTextCharFormat& code) {
    QList<QTextLayout::FormatRange> formats;
    for (const ChatInline::Run& run : markup.runs) {
        if (!run.code && !run.emphasized && !run.strong)
            continue;
        QTextLayout::FormatRange range;
        range.start = int(run.start);
        range.length = int(run.length);
        // This assignment replaces the whole format, so it comes before italic and bold, which add
        // to it. A run that is both code and strong keeps both.
        if (run.code)
            range.format = code;
        if (run.emphasized)
            range.format.setFontItalic(true);
        if (run.strong)
            range.format.setFontWeight(QFont::Bold);
        formats.append(range);
    }
    return formats;
}

// --- Gestures ----------------------------------------------------------------

TextPieces::TextPieces(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::ClickFocus);
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // over links.
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);
}

void TextPieces::restyleOnAnswers(ChatFileLinks& links, std::function<bool()> waiting) {
    // The condition is asked at each answer, not when connecting. With this widget as the context,
    // the connection ends when it is destroyed.
    connect(&links, &ChatFileLinks::answered, this, [this, waiting = std::move(waiting)] {
        if (!waiting())
            return;
        restyle();
        update();
    });
}

void TextPieces::relayoutAfterPaint() {
    if (m_relayoutPosted)
        return;
    m_relayoutPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the call, so a request made during relayout() posts a new one instead
            // of being lost.
            m_relayoutPosted = false;
            relayout();
        },
        Qt::QueuedConnection);
}

void TextPieces::copy() const {
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void TextPieces::offerSelection() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Many platforms have no primary selection; there, and with nothing selected, this does
    // nothing.
    if (clipboard && clipboard->supportsSelection() && hasSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void TextPieces::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || isBlank()) {
        // The base class ignores the press, which lets it go on to the parent widget.
        QWidget::mousePressEvent(event);
        return;
    }
    m_gesture.press(event->position(), linkAt(event->position()));
    pressAt(event->position(), event->modifiers() & Qt::ShiftModifier);
}

void TextPieces::mouseMoveEvent(QMouseEvent* event) {
    if (isBlank())
        return;
    if (!(event->buttons() & Qt::LeftButton)) {
        // With the left button up, a move only picks the cursor shape and leaves the selection
        // alone.
        setCursor(linkAt(event->position()).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
        return;
    }
    if (m_gesture.drags(event->position()))
        dragTo(event->position());
}

void TextPieces::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || isBlank())
        return;
    // An empty link from the gesture means the release ends a selection rather than a click on a
    // link.
    if (const QUrl link = m_gesture.release(linkAt(event->position())); !link.isEmpty())
        ChatContext::openLink(this, link);
    else
        offerSelection();
}

void TextPieces::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || isBlank())
        return;
    if (selectWordAt(event->position())) {
        m_gesture.selectWord();
        offerSelection();
    }
}

TextSelection::Actions TextPieces::actions() {
    return {[this] { return hasSelection(); }, [this] { copy(); }, [this] { selectAll(); }};
}

void TextPieces::keyPressEvent(QKeyEvent* event) {
    // Keys not handled here go to the base class, so parent widgets can still react to them.
    if (!TextSelection::handleKey(event, actions()))
        QWidget::keyPressEvent(event);
}

void TextPieces::contextMenuEvent(QContextMenuEvent* event) { TextSelection::showMenu(this, event, actions()); }

void TextPieces::focusOutEvent(QFocusEvent* event) {
    // One selection at a time in the chat: a click elsewhere ends it, a
    // context menu does not.
    if (TextSelection::endsSelection(event))
        collapse();
    QWidget::focusOutEvent(event);
}

void TextPieces::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        // Restyling comes before the repaint is asked for, so the next paint does not use formats
        // in the old colours.
        restyle();
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace kestro
