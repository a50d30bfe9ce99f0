#pragma once

#include "chat/views/ChatSurface.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kestro {

class ChatComposerTextView;
class ClaudeChat;
class ClaudeUsage;

// A chat pane's conversation, kept plain: the chat's title and state, its
// messages as text, the agent's waiting permission request (tool and input
// with "Allow" and "Deny") or question, and the composer, where Return sends
// the text. Each time it is shown it starts the usage refresh and, unless
// the chat has failed, the chat's agent. Its colours and sizes follow the
// surface its pane gives it (the "chatSurface" property).
class ChatView : public QWidget {
    Q_OBJECT
public:
    ChatView(ClaudeChat& chat, ClaudeUsage& usage, QWidget* parent = nullptr);

    ClaudeChat* chat() const;
    ChatComposerTextView* composer() const { return m_composer; }
    QPlainTextEdit* transcriptView() const { return m_transcript; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* stateLabel() const { return m_state; }
    QLabel* requestLabel() const { return m_request; }
    QPushButton* allowButton() const { return m_allow; }
    QPushButton* denyButton() const { return m_deny; }

    // The conversation as the view shows it.
    static QString transcriptText(const ClaudeChat& chat);
    static QString stateText(const ClaudeChat& chat);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showTranscript();
    void showRequest();
    void applySurface();
    bool sendComposed();

    QPointer<ClaudeChat> m_chat;
    ClaudeUsage& m_usage;
    QLabel* m_title = nullptr;
    QLabel* m_state = nullptr;
    QPlainTextEdit* m_transcript = nullptr;
    QWidget* m_requestBox = nullptr;
    QLabel* m_request = nullptr;
    QPushButton* m_allow = nullptr;
    QPushButton* m_deny = nullptr;
    ChatComposerTextView* m_composer = nullptr;
};

} // namespace kestro
