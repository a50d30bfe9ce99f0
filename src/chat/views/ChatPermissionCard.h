#pragma once

#include "chat/engine/ChatPermission.h"
#include "chat/views/ChatCardFrame.h"

#include <QPointer>

#include <functional>
#include <memory>

class QPlainTextEdit;

namespace kestro {

class ChatCardButton;
class ChatCardLabel;
class ChatDraft;
class ChatDraftPeer;

// The agent's request to use a tool, above the composer: what it wants to
// use and what it will run, with "Don't Allow" and "Allow"; the draft's
// keyboard highlight makes one of them prominent. A shell command is shown
// whole, however many lines it has (three at a time, scrolling for the
// rest), since that is what the user consents to.
class ChatPermissionCard : public ChatCardFrame {
    Q_OBJECT
public:
    ChatPermissionCard(ChatPermission permission, std::shared_ptr<ChatDraftPeer> chat, ChatDraft& draft,
                       std::function<void()> focusComposer, QWidget* parent = nullptr);

    const ChatPermission& permission() const { return m_permission; }

    static QString title(const ChatPermission& permission);
    // What the request will do: a shell tool's whole command, else the
    // one-line summary.
    static QString shownText(const ChatPermission& permission);
    // What that text is, for screen readers: "Command" for a shell tool,
    // "File" for a tool on a file, and so on; "Details" for any other.
    static QString summaryName(const ChatPermission& permission);

    ChatCardLabel* titleLabel() const { return m_title; }
    QPlainTextEdit* summaryView() const { return m_summary; }
    ChatCardButton* allowButton() const { return m_allow; }
    ChatCardButton* denyButton() const { return m_deny; }

protected:
    Scrolling scrolling() const override;
    void fitScrolling() override { fitSummary(); }
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showHighlight();
    void answer(bool allow);
    void fitSummary();
    void colourSummary();

    ChatPermission m_permission;
    std::shared_ptr<ChatDraftPeer> m_chat;
    QPointer<ChatDraft> m_draft;
    ChatCardLabel* m_title = nullptr;
    QPlainTextEdit* m_summary = nullptr;
    ChatCardButton* m_allow = nullptr;
    ChatCardButton* m_deny = nullptr;
};

} // namespace kestro
