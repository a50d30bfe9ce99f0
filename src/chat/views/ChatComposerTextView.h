#pragma once

#include "chat/ChatDraft.h"
#include "chat/engine/ChatAttachment.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

namespace kestro {

// The text view of a chat's composer, named by the chat it writes to. Bound
// to the chat's draft, its text and the draft's are kept in step both ways
// and the draft edits it through its undo history.
//
// A bare digit 1 to 9 typed into the empty view (no composition under way,
// no Shift, Ctrl, Alt or Meta) is first offered to `onNumber`, so that the
// cards above the composer can take it; it is typed when they do not.
// Files and images pasted or dropped on it become attachments, handed to
// `onAttach` as each is read; a paste of anything else inserts plain text.
class ChatComposerTextView : public QPlainTextEdit, public ChatDraftTextView {
    Q_OBJECT
public:
    explicit ChatComposerTextView(const QUuid& chatID, QWidget* parent = nullptr);
    ~ChatComposerTextView() override;

    const QUuid& chatID() const { return m_chatID; }

    void bind(ChatDraft& draft);
    ChatDraft* draft() const { return m_draft; }

    // The view's text: read from the document once after each change (a
    // long paste makes that a few ms, and every key asks for it more than
    // once).
    const QString& text() const;
    QString draftText() const override { return text(); }
    qsizetype caret() const override;
    void replaceUndoably(qsizetype start, qsizetype length, const QString& text) override;

    // Gets each attachment read from a paste or a drop.
    void setOnAttach(std::function<void(QList<ChatAttachment>)> onAttach) { m_onAttach = std::move(onAttach); }
    // Gets why a pasted or dropped image could not be attached.
    void setOnRefuse(std::function<void(QString)> onRefuse) { m_onRefuse = std::move(onRefuse); }
    // Gets a routed digit; true when it was used and must not be typed.
    void setOnNumber(std::function<bool(int)> onNumber) { m_onNumber = std::move(onNumber); }
    // Whether an input method is composing text in the view.
    bool isComposing() const;
    // Answers a drag of files or an image with the copy action; false, and
    // nothing answered, for anything else.
    static bool offerCopy(QDropEvent& event);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool routeDigit(const QKeyEvent& event);
    bool attachFrom(const QMimeData& source);

    std::function<void(QList<ChatAttachment>)> m_onAttach;
    std::function<void(QString)> m_onRefuse;
    std::function<bool(int)> m_onNumber;
    QUuid m_chatID;
    QPointer<ChatDraft> m_draft;
    mutable std::optional<QString> m_text;
};

} // namespace kestro
