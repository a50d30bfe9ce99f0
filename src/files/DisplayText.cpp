#include "files/DisplayText.h"

#include "files/EditorDocument.h"
#include "files/UnlaidLayout.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace kestro {

namespace {

constexpr QChar kRowSeparator = QChar::ParagraphSeparator;

// Where a row that starts at `from` of a long line ending at `lineEnd` ends:
// `rowLength` on, moved back to just after a space or punctuation when one
// is near, and never inside a surrogate pair or before a combining mark.
qsizetype rowEnd(QStringView text, qsizetype from, qsizetype lineEnd) {
    qsizetype end = std::min(from + DisplayText::rowLength, lineEnd);
    if (end == lineEnd)
        return end;
    constexpr qsizetype lookBack = 64;
    for (qsizetype i = end; i > end - lookBack; --i) {
        const QChar c = text[i - 1];
        if (c == u' ' || c == u',' || c == u';' || c == u'}' || c == u']' || c == u')' || c == u'>') {
            end = i;
            break;
        }
    }
    while (end > from + 1 && (text[end - 1].isHighSurrogate() || text[end].isMark()))
        --end;
    return end;
}

// The offsets in `line` after which rows of a line of that length end.
std::vector<qsizetype> rowEnds(QStringView line) {
    std::vector<qsizetype> ends;
    if (line.size() <= DisplayText::longLine)
        return ends;
    for (qsizetype at = 0; line.size() - at > DisplayText::rowLength;) {
        at = rowEnd(line, at, line.size());
        ends.push_back(at);
    }
    return ends;
}

// Appends `text` to `shown`, its long lines broken into rows, and the
// breaks' positions (in `shown`, plus `offset`) to `breaks`.
void appendInRows(QString& shown, QStringView text, qsizetype offset, std::vector<qsizetype>& breaks) {
    for (qsizetype start = 0;;) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QStringView line = text.sliced(start, end - start);
        qsizetype at = 0;
        for (const qsizetype cut : rowEnds(line)) {
            shown += line.sliced(at, cut - at);
            breaks.push_back(offset + shown.size());
            shown += kRowSeparator;
            at = cut;
        }
        shown += line.sliced(at);
        if (end == text.size())
            return;
        shown += kRowSeparator;
        start = end + 1;
    }
}

// Replaces [from, to) of a text document with `text`, as one undo step or
// (with `join`) as part of the one before. Inside an edit block: a cursor
// placed outside one lays out the block it stands in, maybe a long line.
void replaceRange(QTextDocument* document, qsizetype from, qsizetype to, const QString& text, bool join = false) {
    QTextCursor c(document);
    if (join)
        c.joinPreviousEditBlock();
    else
        c.beginEditBlock();
    c.setPosition(int(from));
    c.setPosition(int(to), QTextCursor::KeepAnchor);
    if (text.isEmpty())
        c.removeSelectedText();
    else
        c.insertText(text);
    c.endEditBlock();
}

} // namespace

DisplayText* DisplayText::find(EditorDocument& document) {
    return document.findChild<DisplayText*>(QString(), Qt::FindDirectChildrenOnly);
}

DisplayText& DisplayText::of(EditorDocument& document) {
    if (DisplayText* shown = find(document))
        return *shown;
    return *new DisplayText(document);
}

DisplayText::DisplayText(EditorDocument& document) : QObject(&document), m_document(document) {
    // A text replaced whole is copied anew once it is in: the view that
    // asks for the copy first (to put its caret back) or else this.
    connect(&document, &EditorDocument::aboutToReplaceText, this, [this] { m_replacing = true; });
    connect(&document, &EditorDocument::textReplaced, this, &DisplayText::document);
    connect(&document, &EditorDocument::textEdited, this, &DisplayText::onTextEdited);
}

const QString& DisplayText::source() const {
    return m_document.isLoading() ? m_document.firstPart() : m_document.text();
}

QTextDocument* DisplayText::document() {
    sync();
    if (m_replacing) {
        m_replacing = false;
        rebuild();
    }
    return m_display.get();
}

void DisplayText::sync() {
    QTextDocument* source = m_document.textDocument();
    if (source != m_source) {
        m_source = source;
        m_stale = true;
        // A new text document: the views take a new copy too, as they take
        // a new document (the old copy goes once they have).
        if (m_display) {
            m_display->disconnect(this);
            m_display.release()->deleteLater();
        }
        // The document itself is shown by no view now: a layout of its own
        // would lay out its long lines on every edit. (A view that showed it
        // takes the copy first: the layout goes once they all have.)
        if (!dynamic_cast<UnlaidLayout*>(source->documentLayout()))
            QMetaObject::invokeMethod(
                this,
                [this, source] {
                    if (source == m_source && !dynamic_cast<UnlaidLayout*>(source->documentLayout()))
                        source->setDocumentLayout(new UnlaidLayout(source));
                },
                Qt::QueuedConnection);
    }
    if (m_stale)
        rebuild();
}

void DisplayText::rebuild() {
    m_stale = false;
    const QString& text = source();
    QString shown;
    shown.reserve(text.size() + text.size() / rowLength + 16);
    m_breaks.clear();
    appendInRows(shown, text, 0, m_breaks);
    const bool made = !m_display;
    if (made) {
        m_display = std::make_unique<QTextDocument>();
        // Undo is the document's: its history holds the user's edits only.
        m_display->setUndoRedoEnabled(false);
        // Changes are reported only while there is a layout; a view brings
        // its own.
        m_display->setDocumentLayout(new UnlaidLayout(m_display.get()));
        connect(m_display.get(), &QTextDocument::contentsChange, this, &DisplayText::onDisplayChange);
    }
    m_changingCopy = true;
    if (made) {
        m_display->setPlainText(shown);
    } else {
        // In place, as the document itself is replaced in place.
        QTextCursor all(m_display.get());
        all.select(QTextCursor::Document);
        all.insertText(shown);
    }
    m_changingCopy = false;
}

qsizetype DisplayText::breaksBefore(qsizetype position) const {
    return std::lower_bound(m_breaks.begin(), m_breaks.end(), position) - m_breaks.begin();
}

qsizetype DisplayText::toText(qsizetype position) {
    sync();
    return position - breaksBefore(position);
}

qsizetype DisplayText::breaksBeforeText(qsizetype position, bool atToo) const {
    // Break i stands after m_breaks[i] - i characters of the document's text.
    qsizetype low = 0;
    qsizetype high = qsizetype(m_breaks.size());
    while (low < high) {
        const qsizetype mid = (low + high) / 2;
        const qsizetype at = m_breaks[size_t(mid)] - mid;
        if (at < position || (atToo && at == position))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

qsizetype DisplayText::toDisplay(qsizetype position) {
    sync();
    return position + breaksBeforeText(position, true);
}

bool DisplayText::isContinuation(const QTextBlock& block) {
    sync();
    const qsizetype position = block.position();
    return position > 0 && std::binary_search(m_breaks.begin(), m_breaks.end(), position - 1);
}

int DisplayText::lineNumber(const QTextBlock& block) {
    sync();
    return block.blockNumber() + 1 - int(breaksBefore(block.position()));
}

QString DisplayText::text(qsizetype from, qsizetype to) {
    const qsizetype start = toText(from);
    const qsizetype end = std::max(start, toText(to));
    return source().sliced(start, std::min(end, source().size()) - start);
}

void DisplayText::editText(qsizetype from, qsizetype to, const QString& text, bool inCopy) {
    // A character typed or deleted next to the one before joins its undo
    // step, as typing in a text view does.
    const bool typed = (to - from) + text.size() == 1;
    const bool deletes = text.isEmpty();
    const bool joins = typed && m_lastTyped && m_lastTyped->inserted != deletes &&
                       (deletes ? to == m_lastTyped->from || from == m_lastTyped->from : from == m_lastTyped->to);
    m_changingText = inCopy;
    replaceRange(m_document.textDocument(), from, to, text, joins);
    m_changingText = false;
    m_lastTyped.reset();
    if (typed)
        m_lastTyped = Typed{from, from + text.size(), !text.isEmpty()};
}

void DisplayText::replace(QTextCursor& cursor, const QString& text) {
    const qsizetype from = toText(cursor.selectionStart());
    editText(from, toText(cursor.selectionEnd()), text, false);
    m_lastTyped.reset();
    // The edit came into the copy as the document's own (onTextEdited).
    cursor.setPosition(int(toDisplay(from + text.size())));
}

bool DisplayText::hasHistory(bool redo) const {
    const QTextDocument* text = m_document.textDocument();
    return redo ? text->isRedoAvailable() : text->isUndoAvailable();
}

void DisplayText::undo(QTextCursor& cursor) { undoOrRedo(cursor, false); }
void DisplayText::redo(QTextCursor& cursor) { undoOrRedo(cursor, true); }

void DisplayText::undoOrRedo(QTextCursor& cursor, bool redo) {
    // No cursor of the document's is placed (it would lay out the whole
    // line): the caret goes to the end of what the step changed, which
    // comes back into the copy (onTextEdited).
    m_lastTyped.reset();
    m_lastChangeEnd = -1;
    QTextDocument* text = m_document.textDocument();
    if (redo)
        text->redo();
    else
        text->undo();
    if (m_lastChangeEnd >= 0)
        cursor.setPosition(int(toDisplay(m_lastChangeEnd)));
}

void DisplayText::onTextEdited(qsizetype position, qsizetype removed, qsizetype added) {
    if (m_changingText || m_replacing || m_stale || !m_display)
        return;
    m_lastTyped.reset();
    m_lastChangeEnd = position + added;
    // A position at a break: the edit goes to the start of the next row,
    // and a removal ending there keeps the break.
    const qsizetype from = toDisplay(position);
    const qsizetype to = removed > 0 ? position + removed + breaksBeforeText(position + removed, false) : from;
    // What the document's text now holds there, its long runs broken as
    // they go in: a row-sized block at a time is laid out, never a line.
    const QStringView inserted = QStringView(m_document.text()).sliced(position, added);
    QString shown;
    std::vector<qsizetype> newBreaks;
    appendInRows(shown, inserted, from, newBreaks);
    // The breaks of the removed stretch go; those after it move.
    const auto first = std::lower_bound(m_breaks.begin(), m_breaks.end(), from);
    const auto last = std::lower_bound(first, m_breaks.end(), to);
    const qsizetype shift = shown.size() - (to - from);
    for (auto it = last; it != m_breaks.end(); ++it)
        *it += shift;
    const auto at = m_breaks.erase(first, last);
    m_breaks.insert(at, newBreaks.begin(), newBreaks.end());

    m_changingCopy = true;
    replaceRange(m_display.get(), from, to, shown);
    m_changingCopy = false;
    breakRows(from, from + shown.size());
}

void DisplayText::onDisplayChange(int position, int removed, int added) {
    if (m_changingCopy || m_replacing || m_stale)
        return;
    // A new layout announces the whole text as inserted; nothing changed.
    const qsizetype length = m_display->characterCount() - 1;
    if (position == 0 && removed == 0 && added >= length &&
        length - qsizetype(m_breaks.size()) == m_document.text().size())
        return;
    added = int(std::min<qsizetype>(added, length - position));
    removed = int(std::min<qsizetype>(removed, m_document.text().size() + qsizetype(m_breaks.size()) - position));
    // The stretch as the copy held it before: the document's text (not
    // edited yet) with the breaks in it.
    const QString& text = m_document.text();
    const auto first = std::lower_bound(m_breaks.begin(), m_breaks.end(), qsizetype(position));
    const auto last = std::lower_bound(first, m_breaks.end(), qsizetype(position) + removed);
    const qsizetype textFrom = position - (first - m_breaks.begin());
    const qsizetype textTo = position + removed - (last - m_breaks.begin());
    if (textFrom < 0 || textTo > text.size() || textTo < textFrom) {
        // Out of step: the copy is made again from the document's text.
        m_stale = true;
        QMetaObject::invokeMethod(this, &DisplayText::sync, Qt::QueuedConnection);
        return;
    }
    QString before;
    before.reserve(removed);
    qsizetype at = textFrom;
    for (auto it = first; it != last; ++it) {
        const qsizetype upTo = textFrom + (*it - position) - (it - first);
        before += QStringView(text).sliced(at, upTo - at);
        before += kRowSeparator;
        at = upTo;
    }
    before += QStringView(text).sliced(at, textTo - at);
    before.replace(u'\n', kRowSeparator);
    if (before.size() != removed) {
        m_stale = true;
        QMetaObject::invokeMethod(this, &DisplayText::sync, Qt::QueuedConnection);
        return;
    }
    QTextCursor range(m_display.get());
    range.setPosition(position);
    range.setPosition(position + added, QTextCursor::KeepAnchor);
    const QString after = range.selectedText();

    // Only what differs was edited: the breaks in the same text around it
    // stay (a format change reports its blocks with nothing different).
    qsizetype head = 0;
    const qsizetype shorter = std::min(before.size(), after.size());
    while (head < shorter && before[head] == after[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    if (head + tail == before.size() && head + tail == after.size())
        return;
    const auto breaksIn = [&](qsizetype offset) {
        return qsizetype(std::lower_bound(first, last, position + offset) - first);
    };
    const qsizetype editFrom = textFrom + head - breaksIn(head);
    const qsizetype editTo = textFrom + (before.size() - tail) - breaksIn(before.size() - tail);
    QString inserted = after.sliced(head, after.size() - tail - head);
    inserted.replace(kRowSeparator, u'\n');

    // The breaks first, so that whoever follows the document's edit maps
    // positions as the copy now stands.
    const auto gone = std::lower_bound(first, last, position + head);
    const auto kept = std::lower_bound(gone, last, position + before.size() - tail);
    const qsizetype shift = qsizetype(added) - removed;
    for (auto it = kept; it != m_breaks.end(); ++it)
        *it += shift;
    m_breaks.erase(gone, kept);

    editText(editFrom, editTo, inserted, true);

    // A row grown past a long line is broken again once the copy's edit is
    // over (it may not change while it reports one).
    const qsizetype from = position + head;
    const qsizetype to = from + inserted.size();
    const QTextBlock block = m_display->findBlock(int(from));
    if (block.isValid() &&
        (block.length() - 1 > longLine || block.length() == 1 || block.position() + block.length() <= to))
        QMetaObject::invokeMethod(this, [this, from, to] { breakRows(from, to); }, Qt::QueuedConnection);
}

void DisplayText::breakRows(qsizetype from, qsizetype to) {
    if (!m_display || m_stale)
        return;
    m_changingCopy = true;
    for (QTextBlock block = m_display->findBlock(int(from)); block.isValid() && block.position() <= to;
         block = block.next()) {
        const QString line = block.text();
        const std::vector<qsizetype> ends = rowEnds(line);
        if (ends.empty())
            continue;
        const qsizetype start = block.position();
        // From the last, so that the earlier offsets hold.
        QTextCursor c(m_display.get());
        for (auto it = ends.rbegin(); it != ends.rend(); ++it) {
            c.setPosition(int(start + *it));
            c.insertBlock();
        }
        const auto after = std::lower_bound(m_breaks.begin(), m_breaks.end(), start);
        for (auto it = after; it != m_breaks.end(); ++it)
            *it += qsizetype(ends.size());
        std::vector<qsizetype> added;
        for (size_t i = 0; i < ends.size(); ++i)
            added.push_back(start + ends[i] + qsizetype(i));
        m_breaks.insert(std::lower_bound(m_breaks.begin(), m_breaks.end(), start), added.begin(), added.end());
        to += qsizetype(ends.size());
        block = m_display->findBlock(int(start + line.size() + qsizetype(ends.size()) - 1));
    }
    // A break beside an empty row goes (a line broken at its end, a row
    // emptied): rows are never empty, only lines are.
    for (auto it = std::lower_bound(m_breaks.begin(), m_breaks.end(), from - 1);
         it != m_breaks.end() && *it <= to + 1;) {
        const qsizetype at = *it;
        const qsizetype length = m_display->characterCount() - 1;
        const bool emptyBefore = at == 0 || m_display->characterAt(int(at - 1)) == kRowSeparator;
        const bool emptyAfter = at + 1 >= length || m_display->characterAt(int(at + 1)) == kRowSeparator;
        if (!emptyBefore && !emptyAfter) {
            ++it;
            continue;
        }
        QTextCursor c(m_display.get());
        c.setPosition(int(at));
        c.deleteChar();
        it = m_breaks.erase(it);
        for (auto later = it; later != m_breaks.end(); ++later)
            --*later;
        --to;
    }
    m_changingCopy = false;
}

} // namespace kestro
