#include "files/views/KestroTextView.h"

#include "files/DisplayText.h"
#include "files/SpellChecker.h"
#include "files/views/EditorFocus.h"
#include "files/views/EditorTextLayout.h"
#include "kit/Theme.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>

#include <QKeyEvent>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextLayout>

#include <cmath>
#include <limits>

namespace kestro {

namespace {

const QRegularExpression& listPattern() {
    static const QRegularExpression pattern(QStringLiteral(R"re(^[ \t]*(?:[-*+]|\d+[.)])[ \t]+(?:\[[ xX]\][ \t]+)?)re"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Whitespace that is not a line break.
bool isBlank(QChar c) { return c.isSpace() && c != u'\n' && c != u'\r' && c != QChar::LineSeparator &&
                               c != QChar::ParagraphSeparator && c != u'\v' && c != u'\f' && c != QChar(0x85); }

QStringView trimmed(QStringView s) {
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && isBlank(s[from]))
        ++from;
    while (to > from && isBlank(s[to - 1]))
        --to;
    return s.sliced(from, to - from);
}

QString leadingIndent(QStringView s) {
    qsizetype n = 0;
    while (n < s.size() && (s[n] == u' ' || s[n] == u'\t'))
        ++n;
    return s.first(n).toString();
}

} // namespace

KestroTextView::KestroTextView(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("KestroTextView"));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(false);
    setCursorWidth(0); // drawn in paintEvent
    updateInsets();
}

void KestroTextView::setLanguage(Language language) {
    m_language = language;
    updateInsets();
}

void KestroTextView::setZoom(double zoom) {
    m_zoom = zoom;
    updateInsets();
}

void KestroTextView::setSideAreaWidth(int width) {
    if (width == m_sideAreaWidth)
        return;
    m_sideAreaWidth = width;
    m_insets = {-1, -1};
    updateInsets();
}

QSize KestroTextView::insetsFor(Language language, int viewWidth, double zoom) {
    if (!language.isProse())
        return {8, 16};
    // The zoom steps are decimal fractions: 700 × 1.1 must not come out a
    // hair above 770.
    const int side = int(std::floor((viewWidth - 700 * zoom) / 2 + 1e-9));
    return {std::max(side, 24), 40};
}

void KestroTextView::updateInsets() {
    // The document adds a margin of 4 on each side of the text, as a text
    // container's fragment padding would. The room below the text scrolls
    // with it (the layout's end inset); the view scrolls by whole lines, so
    // the room above can stay put.
    const int margin = 4;
    const QSize insets = insetsFor(m_language, width() - m_sideAreaWidth, m_zoom);
    if (auto* layout = qobject_cast<EditorTextLayout*>(document()->documentLayout()))
        layout->setEndInset(insets.height() - margin);
    if (insets == m_insets)
        return;
    m_insets = insets;
    setViewportMargins(m_sideAreaWidth + insets.width() - margin, insets.height() - margin,
                       insets.width() - margin, m_bottomReserve);
}

void KestroTextView::setBottomReserve(int pixels) {
    if (pixels == m_bottomReserve)
        return;
    m_bottomReserve = pixels;
    m_insets = {-1, -1};
    updateInsets();
    // What is drawn beside the text (the line numbers) follows.
    Q_EMIT updateRequest(viewport()->rect(), 0);
}

std::optional<QString> KestroTextView::listMarker(QStringView line) {
    const QRegularExpressionMatch match = listPattern().match(line.toString());
    if (!match.hasMatch())
        return std::nullopt;
    QStringView marker = match.capturedView(0);
    while (!marker.isEmpty() && (marker.front() == u' ' || marker.front() == u'\t'))
        marker = marker.sliced(1);
    return marker.toString();
}

QString KestroTextView::nextMarker(const QString& marker) {
    qsizetype digits = 0;
    while (digits < marker.size() && marker[digits].isNumber())
        ++digits;
    if (digits > 0) {
        bool ok = false;
        const qlonglong n = QStringView(marker).first(digits).toLongLong(&ok);
        // The largest number has no successor: it is kept like digits that
        // do not read.
        if (ok && n < std::numeric_limits<qlonglong>::max())
            return QString::number(n + 1) + marker.sliced(digits);
    }
    QString next = marker;
    next.replace(QStringLiteral("[x]"), QStringLiteral("[ ]"));
    next.replace(QStringLiteral("[X]"), QStringLiteral("[ ]"));
    return next;
}

void KestroTextView::replace(int from, int to, const QString& text) {
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

void KestroTextView::insertNewline() {
    const QTextCursor cursor = textCursor();
    const int selStart = cursor.selectionStart();
    const int selEnd = cursor.selectionEnd();
    const QTextBlock block = document()->findBlock(selStart);
    const int lineStart = block.position();
    const QString head = block.text().left(selStart - lineStart);
    QString indent = leadingIndent(head);
    // A row that continues a long line: its indentation is that of the
    // line's first row, and it starts no list item.
    const bool continues = m_shown && m_shown->isContinuation(block);
    if (continues) {
        QTextBlock first = block;
        while (m_shown->isContinuation(first))
            first = first.previous();
        indent = leadingIndent(first.text());
    }

    if (m_language == Language::markdown && !continues) {
        if (const std::optional<QString> marker = listMarker(head)) {
            if (trimmed(head) != trimmed(*marker)) {
                replace(selStart, selEnd, u'\n' + indent + nextMarker(*marker));
            } else {
                // An empty item ends the list: its marker goes, no new line.
                QTextCursor c = textCursor();
                c.beginEditBlock();
                c.setPosition(lineStart);
                c.setPosition(lineStart + int(head.size()), QTextCursor::KeepAnchor);
                c.removeSelectedText();
                c.endEditBlock();
                setTextCursor(c);
            }
            return;
        }
    }
    if (!m_language.isProse()) {
        const QStringView t = trimmed(head);
        if (!t.isEmpty()) {
            const QChar last = t.back();
            if (last == u'{' || last == u'[' || last == u'(' || (m_language == Language::python && last == u':'))
                indent += indentUnit;
        }
    }
    replace(selStart, selEnd, u'\n' + indent);
}

void KestroTextView::insertTab() {
    if (m_language.isProse()) {
        if (continueListIndent(false))
            return;
        textCursor().insertText(QStringLiteral("\t"));
        return;
    }
    const QTextCursor cursor = textCursor();
    replace(cursor.selectionStart(), cursor.selectionEnd(), indentUnit);
}

void KestroTextView::insertBacktab() {
    if (m_language.isProse())
        continueListIndent(true);
    // Code has no outdent; Shift-Tab does nothing else in the editor.
}

bool KestroTextView::continueListIndent(bool outdent) {
    const QTextBlock block = document()->findBlock(textCursor().selectionStart());
    const QString line = block.text();
    // A row that continues a long line starts no list item.
    if (!listMarker(line) || (m_shown && m_shown->isContinuation(block)))
        return false;
    const int start = block.position();
    QTextCursor c(document());
    if (!outdent) {
        c.setPosition(start);
        c.insertText(indentUnit);
        return true;
    }
    int remove = 0;
    if (line.startsWith(u'\t')) {
        remove = 1;
    } else {
        while (remove < line.size() && remove < 4 && line[remove] == u' ')
            ++remove;
    }
    if (remove > 0) {
        c.setPosition(start);
        c.setPosition(start + remove, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
    return true;
}

int KestroTextView::lineNumber(const QTextBlock& block) const {
    return m_shown ? m_shown->lineNumber(block) : block.blockNumber() + 1;
}

void KestroTextView::undo() { undoOrRedo(false); }
void KestroTextView::redo() { undoOrRedo(true); }

void KestroTextView::undoOrRedo(bool redo) {
    if (!m_shown) {
        if (redo)
            QPlainTextEdit::redo();
        else
            QPlainTextEdit::undo();
        return;
    }
    if (isReadOnly())
        return;
    QTextCursor c = textCursor();
    if (redo)
        m_shown->redo(c);
    else
        m_shown->undo(c);
    setTextCursor(c);
    ensureCursorVisible();
}

QMimeData* KestroTextView::createMimeDataFromSelection() const {
    if (!m_shown)
        return QPlainTextEdit::createMimeDataFromSelection();
    // The document's text: a row's break is no line break.
    const QTextCursor c = textCursor();
    auto* data = new QMimeData;
    data->setText(m_shown->text(c.selectionStart(), c.selectionEnd()));
    return data;
}

void KestroTextView::insertFromMimeData(const QMimeData* source) {
    if (!m_shown || isReadOnly() || !source || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // Into the document's text, whence it comes into the rows already
    // broken: a long line pasted is never laid out whole.
    QTextCursor c = textCursor();
    m_shown->replace(c, source->text());
    setTextCursor(c);
    ensureCursorVisible();
}

void KestroTextView::stepOffBreak(QKeyEvent* event) {
    if (!m_shown || isReadOnly())
        return;
    QTextCursor c = textCursor();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const bool back = (event->key() == Qt::Key_Backspace && mods == Qt::NoModifier) ||
                      event->matches(QKeySequence::DeleteStartOfWord);
    const bool forward = event->matches(QKeySequence::Delete) || event->matches(QKeySequence::DeleteEndOfWord);
    if (c.hasSelection())
        return;
    // A row's break is no character: the key deletes the one beyond it.
    if (back && c.atBlockStart() && m_shown->isContinuation(c.block())) {
        c.setPosition(c.position() - 1);
        setTextCursor(c);
    } else if (forward && c.atBlockEnd() && c.block().next().isValid() && m_shown->isContinuation(c.block().next())) {
        c.setPosition(c.position() + 1);
        setTextCursor(c);
    }
}

void KestroTextView::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (m_shown) {
        if (event->matches(QKeySequence::Undo)) {
            undo();
            return;
        }
        if (event->matches(QKeySequence::Redo)) {
            redo();
            return;
        }
        if (event->matches(QKeySequence::MoveToPreviousChar) || event->matches(QKeySequence::MoveToNextChar) ||
            event->matches(QKeySequence::SelectPreviousChar) || event->matches(QKeySequence::SelectNextChar)) {
            // The end of a row and the start of the next are one place in
            // the text: a step that only crosses the break takes another.
            const int from = textCursor().position();
            const qsizetype inText = m_shown->toText(from);
            QPlainTextEdit::keyPressEvent(event);
            const int to = textCursor().position();
            if (to != from && m_shown->toText(to) == inText)
                QPlainTextEdit::keyPressEvent(event);
            return;
        }
        stepOffBreak(event);
    }
    if (!isReadOnly()) {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
            insertNewline();
            return;
        }
        if (event->key() == Qt::Key_Tab && mods == Qt::NoModifier) {
            insertTab();
            return;
        }
        if (event->key() == Qt::Key_Backtab) {
            insertBacktab();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void KestroTextView::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    EditorFocus::setLastTextView(this);
}

void KestroTextView::resizeEvent(QResizeEvent* event) {
    // (The viewport's resize events arrive here.)
    m_wrapWidth = event->size().width();
    QPlainTextEdit::resizeEvent(event);
    updateInsets();
    // New insets resize the viewport again. While the view is being shown,
    // that second resize is never delivered (the viewport is not visible
    // yet, and its pending resize is the one being handled), so the text
    // would stay wrapped for the width before the insets; it is wrapped
    // for the width it shows here.
    if (viewport()->width() != m_wrapWidth) {
        QResizeEvent again(viewport()->size(), event->size());
        resizeEvent(&again);
    }
}

std::pair<QTextBlock, QTextBlock> KestroTextView::visibleBlocks() const {
    const QTextBlock first = firstVisibleBlock();
    QTextBlock last = first;
    const qreal bottom = viewport()->height();
    qreal top = blockBoundingGeometry(first).translated(contentOffset()).top();
    for (QTextBlock b = first; b.isValid() && top <= bottom; b = b.next()) {
        last = b;
        top += blockBoundingRect(b).height();
    }
    return {first, last};
}

void KestroTextView::updateBlocks(int first, int last) {
    // Measured once the edit that asked is done and the layout has taken it
    // in: measuring in its midst would lay the edited block out ahead of
    // the layout.
    const bool queued = m_blocksToUpdate.has_value();
    m_blocksToUpdate = queued ? std::pair(std::min(first, m_blocksToUpdate->first),
                                          std::max(last, m_blocksToUpdate->second))
                              : std::pair(first, last);
    if (!queued)
        QMetaObject::invokeMethod(this, &KestroTextView::updateQueuedBlocks, Qt::QueuedConnection);
}

void KestroTextView::updateQueuedBlocks() {
    if (!m_blocksToUpdate)
        return;
    auto [first, last] = *std::exchange(m_blocksToUpdate, std::nullopt);
    const auto [top, bottom] = visibleBlocks();
    first = std::max(first, top.blockNumber());
    last = std::min(last, bottom.blockNumber());
    if (first > last)
        return;
    // Each row across the whole width: a restyled block may have grown or
    // shrunk.
    const QPointF offset = contentOffset();
    QRectF rows;
    for (QTextBlock b = document()->findBlockByNumber(first); b.isValid() && b.blockNumber() <= last; b = b.next())
        rows |= blockBoundingGeometry(b).translated(offset);
    const int y = int(std::floor(rows.top()));
    viewport()->update(0, y, viewport()->width(), int(std::ceil(rows.bottom())) - y + 1);
}

void KestroTextView::setFindMarks(QList<QTextCursor> marks, const QColor& colour) {
    if (marks.isEmpty() && m_findMarks.isEmpty())
        return;
    m_findMarks = std::move(marks);
    m_findMarkColour = colour;
    viewport()->update();
}

void KestroTextView::paintFindMarks(const QRect& area, const QTextBlock& top, const QTextBlock& bottom) {
    QPainter painter(viewport());
    const QPointF offset = contentOffset();
    QTextBlock block;
    QPointF blockTop;
    for (const QTextCursor& mark : std::as_const(m_findMarks)) {
        const int start = mark.selectionStart();
        const int end = mark.selectionEnd();
        if (start == end)
            continue;
        // A mark may run over line breaks: a fill on each line it covers.
        for (QTextBlock b = document()->findBlock(start); b.isValid() && b.position() < end; b = b.next()) {
            QTextLayout* layout = b.layout();
            if (!b.isVisible() || layout->lineCount() == 0 || b.blockNumber() < top.blockNumber() ||
                b.blockNumber() > bottom.blockNumber())
                continue;
            if (b != block) {
                block = b;
                blockTop = blockBoundingGeometry(b).translated(offset).topLeft();
            }
            const int from = std::max(start, b.position()) - b.position();
            const int to = std::min(end, b.position() + b.length() - 1) - b.position();
            // The line break itself, marked as a space's width (a row's
            // break is none of the text's).
            const bool overBreak = end > b.position() + b.length() - 1 && !(m_shown && m_shown->isContinuation(b.next()));
            const qreal breakWidth = overBreak ? fontMetrics().horizontalAdvance(u' ') : 0;
            for (int i = layout->lineForTextPosition(from).lineNumber(); i >= 0 && i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                if (line.textStart() > to)
                    break;
                const int lineEnd = line.textStart() + line.textLength();
                const qreal x1 = line.cursorToX(std::max(from, line.textStart()));
                const qreal x2 = to >= lineEnd && i == layout->lineCount() - 1 ? line.cursorToX(lineEnd) + breakWidth
                                                                                : line.cursorToX(std::min(to, lineEnd));
                const QRectF fill(blockTop.x() + x1, blockTop.y() + line.y(), x2 - x1, line.height());
                if (fill.intersects(area))
                    painter.fillRect(fill, m_findMarkColour);
            }
        }
    }
}

void KestroTextView::paintEvent(QPaintEvent* event) {
    if (aboutToPaint || !m_findMarks.isEmpty()) {
        const auto [first, last] = visibleBlocks();
        if (aboutToPaint)
            aboutToPaint(first, last);
        if (!m_findMarks.isEmpty())
            paintFindMarks(event->rect(), first, last);
    }
    QPlainTextEdit::paintEvent(event);
    // The caret in the brand colour: the widget draws none of its own (width
    // 0), and the caret is drawn here while it blinks on.
    if (overwriteMode() || (isReadOnly() && !(textInteractionFlags() & Qt::TextSelectableByKeyboard)) ||
        getPaintContext().cursorPosition < 0)
        return;
    QRect caret = cursorRect();
    caret.setWidth(caretWidth);
    if (!caret.intersects(event->rect()))
        return;
    QPainter painter(viewport());
    painter.fillRect(caret, Theme::brand());
}

} // namespace kestro

namespace kestro {

void KestroTextView::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    if (m_shown) {
        // The rows keep no history: Undo and Redo are the document's.
        for (QAction* action : menu->actions()) {
            const bool undoing = action->objectName() == QLatin1String("edit-undo");
            if (!undoing && action->objectName() != QLatin1String("edit-redo"))
                continue;
            action->disconnect();
            action->setEnabled(!isReadOnly() && m_shown->hasHistory(!undoing));
            connect(action, &QAction::triggered, this, [this, undoing] { undoOrRedo(!undoing); });
        }
    }
    QTextCursor word = cursorForPosition(event->pos());
    word.select(QTextCursor::WordUnderCursor);
    const QString text = word.selectedText();
    if (m_spelling && !isReadOnly() && !text.isEmpty() && !m_spelling->isCorrect(text)) {
        QAction* first = menu->actions().value(0);
        const QStringList suggestions = m_spelling->suggestions(text);
        for (const QString& suggestion : suggestions) {
            auto* action = new QAction(suggestion, menu.get());
            connect(action, &QAction::triggered, this,
                    [this, word, suggestion] { replace(word.selectionStart(), word.selectionEnd(), suggestion); });
            menu->insertAction(first, action);
        }
        if (suggestions.isEmpty()) {
            auto* none = new QAction(tr("No Guesses Found"), menu.get());
            none->setEnabled(false);
            menu->insertAction(first, none);
        }
        menu->insertSeparator(first);
    }
    menu->exec(event->globalPos());
}

} // namespace kestro
