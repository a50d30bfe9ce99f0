#pragma once

#include "chat/ChatKey.h"

#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

class QColor;
class QPainter;
class QRectF;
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
class ChatKeysModifier : public QObject {
    Q_OBJECT
public:
    ChatKeysModifier(QWidget* card, ClaudeChat& chat, ChatDraft& draft, std::optional<ChatKeyTarget> target,
                     std::function<void()> focusComposer);
    ChatKeysModifier(QWidget* card, std::shared_ptr<ChatDraftPeer> chat, ChatDraft& draft,
                     std::optional<ChatKeyTarget> target, std::function<void()> focusComposer);
    ~ChatKeysModifier() override;

    // While on, every key but Escape is left to the focused text field of
    // the card, and digits are ignored.
    void setTyping(bool typing) { m_typing = typing; }
    bool isTyping() const { return m_typing; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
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

// The highlight behind a row that the keyboard can highlight: the tint at
// 0.2 with a 1-pixel border inside its edge in the tint at 0.45, corners
// continuous at `radius`. Nothing at all when not highlighted. Hovering
// changes nothing.
void chatRowHighlight(QPainter& painter, const QRectF& rect, bool highlighted, bool hovered, double radius,
                      const QColor& tint);

// The size of such a row in a list at `z`: `width` wide, a 13-point medium
// name high with 5 above and below.
QSize chatListRowSize(double width, double z);

} // namespace kestro
