/*
 * Ties a plain-text editor to a chat's draft and turns pasted or dropped files and images into
 * attachments. Typing flows from the document through textChanged into the draft, and a change of
 * the draft comes back as an undoable edit. Paste and drop share one loading path, whose results
 * arrive later through the callbacks. Key presses pass a digit filter before the editor sees them.
 */
#include "chat/views/ChatComposerTextView.h"

#include "chat/ChatAttachments.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

namespace kestro {

ChatComposerTextView::ChatComposerTextView(const QUuid& chatID, QWidget* parent)
    : QPlainTextEdit(parent), m_chatID(chatID) {
    // Told before textChanged, so whatever that reaches reads the new text.
    connect(document(), &QTextDocument::contentsChange, this, [this] { m_text.reset(); });
}

const QString& ChatComposerTextView::text() const {
    // The reference returned points into this cache, which the next document change empties, so
    // copy the string to keep it past an edit.
    if (!m_text)
        m_text = toPlainText();
    return *m_text;
}

ChatComposerTextView::~ChatComposerTextView() {
    if (m_draft)
        m_draft->releaseTextView(this);
}

void ChatComposerTextView::bind(ChatDraft& draft) {
    m_draft = &draft;
    draft.setTextView(this);
    // Filled before the connections below exist, so this first text is not written back to the
    // draft. setPlainText also clears the undo history.
    if (text() != draft.text())
        setPlainText(draft.text());
    connect(this, &QPlainTextEdit::textChanged, &draft, [this] {
        if (m_draft)
            m_draft->setText(text());
    });
    connect(&draft, &ChatDraft::textChanged, this, [this] {
        // Comparing ends the echo: typing updates the draft, its signal returns here with equal
        // texts, and nothing is replaced.
        if (m_draft && text() != m_draft->text()) {
            // Replaced through a cursor so that the change can be undone.
            QTextCursor all(document());
            all.select(QTextCursor::Document);
            all.insertText(m_draft->text());
        }
    });
}

// With characters 3 to 7 selected this gives 3, whichever end the cursor is on.
qsizetype ChatComposerTextView::caret() const { return textCursor().selectionStart(); }

void ChatComposerTextView::replaceUndoably(qsizetype start, qsizetype length, const QString& text) {
    QTextCursor cursor(document());
    cursor.setPosition(static_cast<int>(start));
    // Moves only the cursor's end and leaves the anchor: start 4 and length 3 select 4 to 7. A
    // length of 0 just inserts.
    cursor.setPosition(static_cast<int>(start + length), QTextCursor::KeepAnchor);
    cursor.insertText(text);
    setTextCursor(cursor);
}

bool ChatComposerTextView::isComposing() const {
    // Text being composed lives in the block's layout, not in the document, so the document can be
    // empty while a composition is visible.
    const QTextLayout* layout = textCursor().block().layout();
    return layout && !layout->preeditAreaText().isEmpty();
}

bool ChatComposerTextView::routeDigit(const QKeyEvent& event) {
    // Caps Lock and the keypad flag do not count: a keypad digit is routed
    // like one of the main row.
    constexpr Qt::KeyboardModifiers held =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // Repeats of a held key are not offered, so one press is routed at most once.
    if (!m_onNumber || (event.modifiers() & held) || event.isAutoRepeat())
        return false;
    if (!document()->isEmpty() || isComposing())
        return false;
    const QString text = event.text();
    if (text.size() != 1 || text.front() < u'1' || text.front() > u'9')
        return false;
    return m_onNumber(text.front().unicode() - u'0');
}

void ChatComposerTextView::keyPressEvent(QKeyEvent* event) {
    if (routeDigit(*event)) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

bool ChatComposerTextView::attachFrom(const QMimeData& source) {
    const QList<ChatAttachments::Item> items = ChatAttachments::items(source);
    if (items.isEmpty())
        return false;
    // The files are read and images decoded off the main thread; each
    // attachment arrives on its own once it is ready.
    ChatAttachments::load(
        items, this,
        [this](QList<ChatAttachment> made) {
            if (m_onAttach)
                m_onAttach(std::move(made));
        },
        [this](const QString& why) {
            if (m_onRefuse)
                m_onRefuse(why);
        });
    return true;
}

bool ChatComposerTextView::canInsertFromMimeData(const QMimeData* source) const {
    return source && (ChatAttachments::canRead(*source) || source->hasText());
}

void ChatComposerTextView::insertFromMimeData(const QMimeData* source) {
    // Attachments come first: when a source carries both files and text, its text is not inserted.
    if (!source || attachFrom(*source))
        return;
    // Plain text only: styles, fonts and colours never come along.
    if (source->hasText())
        insertPlainText(source->text());
}

bool ChatComposerTextView::offerCopy(QDropEvent& event) {
    if (!event.mimeData() || !ChatAttachments::canRead(*event.mimeData()))
        return false;
    // Copy is set explicitly, since a proposed move could make the source remove its original.
    event.setDropAction(Qt::CopyAction);
    event.accept();
    return true;
}

void ChatComposerTextView::dragEnterEvent(QDragEnterEvent* event) {
    if (!offerCopy(*event))
        QPlainTextEdit::dragEnterEvent(event);
}

void ChatComposerTextView::dragMoveEvent(QDragMoveEvent* event) {
    if (!offerCopy(*event))
        QPlainTextEdit::dragMoveEvent(event);
}

void ChatComposerTextView::dropEvent(QDropEvent* event) {
    if (event->mimeData() && attachFrom(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    QPlainTextEdit::dropEvent(event);
}

} // namespace kestro
