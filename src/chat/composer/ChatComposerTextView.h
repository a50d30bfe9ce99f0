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

    // Puts the keyboard focus into the composer of `chat` in whichever window
    // shows it; when none is shown yet, tries again 80 ms later, up to the
    // fifth attempt, then gives up.
    static void focus(const QUuid& chat, int attempt = 0);

private:
    QUuid m_chat;
};

} // namespace kestro
