#include "chat/views/ChatComposerTextView.h"

#include <QTextBlock>
#include <QTextCursor>

namespace kestro {

ChatComposerTextView::ChatComposerTextView(const QUuid& chatID, QWidget* parent)
    : QPlainTextEdit(parent), m_chatID(chatID) {}

ChatComposerTextView::~ChatComposerTextView() {
    if (m_draft)
        m_draft->releaseTextView(this);
}

void ChatComposerTextView::bind(ChatDraft& draft) {
    m_draft = &draft;
    draft.setTextView(this);
    if (toPlainText() != draft.text())
        setPlainText(draft.text());
    connect(this, &QPlainTextEdit::textChanged, &draft, [this] {
        if (m_draft)
            m_draft->setText(toPlainText());
    });
    connect(&draft, &ChatDraft::textChanged, this, [this] {
        if (m_draft && toPlainText() != m_draft->text()) {
            // Replaced through a cursor so that the change can be undone.
            QTextCursor all(document());
            all.select(QTextCursor::Document);
            all.insertText(m_draft->text());
        }
    });
}

qsizetype ChatComposerTextView::caret() const { return textCursor().selectionStart(); }

void ChatComposerTextView::replaceUndoably(qsizetype start, qsizetype length, const QString& text) {
    QTextCursor cursor(document());
    cursor.setPosition(static_cast<int>(start));
    cursor.setPosition(static_cast<int>(start + length), QTextCursor::KeepAnchor);
    cursor.insertText(text);
    setTextCursor(cursor);
}

} // namespace kestro
