#pragma once

#include <QPlainTextEdit>
#include <QUuid>

namespace kestro {

// The text view of a chat's composer, named by the chat it writes to.
class ChatComposerTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ChatComposerTextView(const QUuid& chat, QWidget* parent = nullptr);

    const QUuid& chat() const { return m_chat; }

private:
    QUuid m_chat;
};

} // namespace kestro
