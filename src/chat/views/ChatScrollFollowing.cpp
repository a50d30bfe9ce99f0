/*
 * Combines the list's position and user-scrolling signals into one following flag, which decides
 * whether changed messages scroll the list to its end.
 */
#include "chat/views/ChatScrollFollowing.h"

#include "chat/ChatReply.h"
#include "chat/views/TranscriptList.h"

namespace kestro {

// Following starts on wherever the list stands; only its position and scrolling state are read
// here.
ChatScrollFollowing::ChatScrollFollowing(TranscriptList* list)
    : QObject(list), m_list(list), m_geometryAtBottom(list->isAtBottom()), m_isUserScrolling(list->isUserScrolling()) {
    connect(list, &TranscriptList::atBottomChanged, this, [this](bool, bool now) { atBottomChanged(now); });
    connect(list, &TranscriptList::userScrollingChanged, this, &ChatScrollFollowing::userScrollingChanged);
}

void ChatScrollFollowing::atBottomChanged(bool now) {
    m_geometryAtBottom = now;
    // The position is stored even outside a user's scroll, since the end of a scroll settles the
    // flag from it.
    if (m_isUserScrolling)
        setFollowsBottom(now);
}

void ChatScrollFollowing::userScrollingChanged(bool scrolling) {
    m_isUserScrolling = scrolling;
    if (!scrolling)
        setFollowsBottom(m_geometryAtBottom);
}

void ChatScrollFollowing::messagesChanged(const QList<ChatMessage>& messages) {
    const std::size_t signature = ChatReply::signature(messages);
    if (signature == m_signature)
        return;
    // Stored before the test below, so a change that arrives mid-scroll counts as handled and the
    // same messages passed again do not scroll.
    m_signature = signature;
    if (m_followsBottom && !m_isUserScrolling && m_list)
        m_list->scrollToBottom(false);
}

void ChatScrollFollowing::jumpToBottom() {
    setFollowsBottom(true);
    if (m_list)
        m_list->scrollToBottom(true);
}

void ChatScrollFollowing::didSend() {
    setFollowsBottom(true);
    if (m_list)
        m_list->scrollToBottom(false);
}

void ChatScrollFollowing::setFollowsBottom(bool follows) {
    if (follows == m_followsBottom)
        return;
    m_followsBottom = follows;
    Q_EMIT followsBottomChanged(follows);
}

} // namespace kestro
