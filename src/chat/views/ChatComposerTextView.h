#pragma once

#include "chat/ChatDraft.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QUuid>

namespace kestro {

// The text view of a chat's composer, named by the chat it writes to. Bound
// to the chat's draft, its text and the draft's are kept in step both ways
// and the draft edits it through its undo history.
class ChatComposerTextView : public QPlainTextEdit, public ChatDraftTextView {
    Q_OBJECT
public:
    explicit ChatComposerTextView(const QUuid& chatID, QWidget* parent = nullptr);
    ~ChatComposerTextView() override;

    const QUuid& chatID() const { return m_chatID; }

    void bind(ChatDraft& draft);
    ChatDraft* draft() const { return m_draft; }

    QString draftText() const override { return toPlainText(); }
    qsizetype caret() const override;
    void replaceUndoably(qsizetype start, qsizetype length, const QString& text) override;

private:
    QUuid m_chatID;
    QPointer<ChatDraft> m_draft;
};

} // namespace kestro
