#pragma once

#include "chat/ChatKey.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QWidget;

namespace kestro {

class ChatDraft;
class ChatDraftPeer;
class ClaudeChat;

// Lets a card above the composer take the keyboard: the card becomes
// focusable (without a focus ring), and while the focus is in it the arrows,
// Return, Escape and digit keys go to the draft's router with the card's
// target. Whenever the card has done its job (or leaves while it holds the
// focus) the composer gets the keyboard back. Made as a child of the card.
//
// Keys reach the focused widget, which may be any widget inside the card, so
// the router watches the card and every widget in it, following widgets as
// they are added; nothing outside the card passes through it.
class CardKeyRouter : public QObject {
    Q_OBJECT
public:
    CardKeyRouter(QWidget* card, ClaudeChat& chat, ChatDraft& draft, std::optional<ChatKeyTarget> target,
                  std::function<void()> focusComposer);
    CardKeyRouter(QWidget* card, std::shared_ptr<ChatDraftPeer> chat, ChatDraft& draft,
                  std::optional<ChatKeyTarget> target, std::function<void()> focusComposer);
    ~CardKeyRouter() override;

    // While on, every key but Escape is left to the focused text field of
    // the card, and digits are ignored.
    void setTyping(bool typing) { m_typing = typing; }
    bool isTyping() const { return m_typing; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Watches `widget` and every widget inside it.
    void watch(QWidget* widget);
    bool routeKey(const QKeyEvent& key);
    bool route(const ChatKey& key);
    // One turn of the event loop later: the composer gets the focus unless
    // the card's subject is still open.
    void refocusComposerIfGone();
    bool holdsFocus() const;

    QPointer<QWidget> m_card;
    std::shared_ptr<ChatDraftPeer> m_chat;
    QPointer<ChatDraft> m_draft;
    std::optional<ChatKeyTarget> m_target;
    std::function<void()> m_focusComposer;
    bool m_typing = false;
};

} // namespace kestro
