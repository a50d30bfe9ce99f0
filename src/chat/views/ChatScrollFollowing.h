#pragma once

#include "chat/engine/ChatMessage.h"

#include <QObject>
#include <QPointer>

#include <cstddef>

namespace kestro {

class TranscriptList;

// Keeps a transcript's newest output in view while the user has not
// scrolled away from it. The list tells when its view reaches or leaves the
// bottom and when the user starts and stops scrolling it:
// - reaching or leaving the bottom moves `followsBottom` only while the
//   user scrolls; growth of the content on its own never stops following;
// - when the user's scroll comes to rest, following is whether the view
//   rests at the bottom;
// - new output (a change of the messages' signature) brings the bottom into
//   view, at once, while following and while the user is not scrolling;
// - a jump to the latest message (animated) and a send (at once) follow
//   again.
class ChatScrollFollowing : public QObject {
    Q_OBJECT
public:
    explicit ChatScrollFollowing(TranscriptList* list);

    bool followsBottom() const { return m_followsBottom; }
    bool geometryAtBottom() const { return m_geometryAtBottom; }
    bool isUserScrolling() const { return m_isUserScrolling; }

    // The messages now shown.
    void messagesChanged(const QList<ChatMessage>& messages);
    void jumpToBottom();
    void didSend();

Q_SIGNALS:
    void followsBottomChanged(bool follows);

private:
    void atBottomChanged(bool now);
    void userScrollingChanged(bool scrolling);
    void setFollowsBottom(bool follows);

    QPointer<TranscriptList> m_list;
    bool m_followsBottom = true;
    bool m_geometryAtBottom = true;
    bool m_isUserScrolling = false;
    std::size_t m_signature = 0;
};

} // namespace kestro
