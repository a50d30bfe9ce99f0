// Following the newest output, driven by the list's real geometry (the
// scroll bar moved by hand) and by synthetic scroll phases (the user's
// touch beginning and coming to rest).
#include "chat/views/ChatContext.h"
#include "chat/views/ChatScrollFollowing.h"
#include "chat/views/TranscriptList.h"
#include "platform/Appearance.h"
#include "support/TestSupport.h"
#include "support/WindowWaits.h"

#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

class FollowedRow : public QWidget {
public:
    FollowedRow(int height, QWidget* parent) : QWidget(parent), m_height(height) {}
    QSize sizeHint() const override { return QSize(100, m_height); }
    void setHeight(int height) {
        m_height = height;
        updateGeometry();
    }

private:
    int m_height;
};

// A transcript of messages drawn as rows of set heights, and its follower.
struct FollowedTranscript {
    FollowedTranscript() {
        list = new TranscriptList(
            TranscriptList::Delegate{
                [this](const QString& k, QWidget* parent) { return new FollowedRow(heights.value(k, 50), parent); },
                [this](const QString& k, QWidget* row) { static_cast<FollowedRow*>(row)->setHeight(heights.value(k)); },
                {}},
            &window);
        ChatContext::install(&window);
        following = new ChatScrollFollowing(list);
        window.resize(500, 600);
        list->setGeometry(0, 0, 500, 600);
        for (int i = 0; i < 30; ++i)
            add(120);
        window.show();
        EXPECT_TRUE(test::waitExposed(&window));
        list->flushLayout();
    }
    ~FollowedTranscript() { Appearance::shared().setPortalValues(std::nullopt, std::nullopt); }

    // A new message, or more text in the last one, as the agent streams.
    void add(int height) {
        const QString id = QStringLiteral("m%1").arg(messages.size());
        messages.append(ChatMessage{id, ChatMessage::Role::assistant, {ChatBlock::text(id + QStringLiteral("-t"), "x")}});
        heights.insert(id, height);
        list->insertRows(list->rowCount(), {{id}});
        delivered();
    }
    void grow(int extra) {
        ChatMessage& last = messages.last();
        last.blocks.last() = last.blocks.last().appending(QString(extra, u'x'));
        heights[last.id] += extra;
        list->touch(last.id);
        delivered();
    }
    void delivered() {
        following->messagesChanged(messages);
        list->flushLayout();
    }
    // The user's touch begins or comes to rest.
    void touching(bool scrolling) { Q_EMIT list->userScrollingChanged(scrolling); }
    void scrollTo(int value) {
        list->verticalScrollBar()->setValue(value);
        list->flushLayout();
    }
    // Scrolled away by hand, at rest.
    void scrollAway() {
        touching(true);
        scrollTo(bottom() - 1000);
        touching(false);
    }
    int scroll() const { return list->verticalScrollBar()->value(); }
    int bottom() const { return list->verticalScrollBar()->maximum(); }

    QWidget window;
    TranscriptList* list;
    ChatScrollFollowing* following;
    QList<ChatMessage> messages;
    QHash<QString, int> heights;
};

} // namespace

TEST(ChatScrollFollowing, ScrollingUpStopsFollowingUntilTheUserComesBackToTheEnd) {
    FollowedTranscript t;
    ASSERT_EQ(t.scroll(), t.bottom());
    EXPECT_TRUE(t.following->followsBottom());

    t.touching(true);
    t.scrollTo(t.bottom() - 600);
    EXPECT_FALSE(t.following->followsBottom()) << "leaving the bottom by hand stops following at once";
    EXPECT_FALSE(t.following->geometryAtBottom());
    t.touching(false);
    EXPECT_FALSE(t.following->followsBottom());

    // New output, in new messages and in the last one, leaves the view where
    // the user put it.
    const int before = t.scroll();
    t.add(300);
    t.grow(800);
    EXPECT_EQ(t.scroll(), before);
    EXPECT_FALSE(t.following->followsBottom());

    // Back within 48 pixels of the end: following again once at rest, and
    // the next output is brought into view.
    t.touching(true);
    t.scrollTo(t.bottom() - 40);
    t.touching(false);
    EXPECT_TRUE(t.following->followsBottom());
    t.grow(400);
    EXPECT_EQ(t.scroll(), t.bottom());

    // 49 pixels short of the end is away.
    t.touching(true);
    t.scrollTo(t.bottom() - 49);
    t.touching(false);
    EXPECT_FALSE(t.following->followsBottom());
}

TEST(ChatScrollFollowing, GrowthAloneNeverStopsFollowing) {
    FollowedTranscript t;
    // A large block at once.
    t.add(5000);
    EXPECT_TRUE(t.following->followsBottom());
    EXPECT_EQ(t.scroll(), t.bottom());

    // Even when the geometry leaves the bottom without the user (the content
    // grew before the view caught up), the next output goes to the end.
    Q_EMIT t.list->atBottomChanged(true, false);
    EXPECT_TRUE(t.following->followsBottom());
    EXPECT_FALSE(t.following->geometryAtBottom());
    t.scrollTo(t.bottom() - 900);
    t.grow(10);
    EXPECT_EQ(t.scroll(), t.bottom());
    EXPECT_TRUE(t.following->followsBottom());
}

TEST(ChatScrollFollowing, TheJumpAndASendFollowAgain) {
    FollowedTranscript t;
    // The jump glides to the end on its spring...
    t.scrollAway();
    const int away = t.scroll();
    t.following->jumpToBottom();
    EXPECT_TRUE(t.following->followsBottom());
    EXPECT_EQ(t.scroll(), away) << "not there at once";
    ASSERT_TRUE(test::waitFor([&] { return t.scroll() == t.bottom(); }, 10000));

    // ...but goes at once under Reduce Motion.
    Appearance::shared().setPortalValues(std::nullopt, false);
    t.scrollAway();
    t.following->jumpToBottom();
    EXPECT_EQ(t.scroll(), t.bottom());
    EXPECT_TRUE(t.following->followsBottom());
    Appearance::shared().setPortalValues(std::nullopt, std::nullopt);

    // A send always goes to the end at once, and follows what comes.
    t.scrollAway();
    t.following->didSend();
    EXPECT_EQ(t.scroll(), t.bottom());
    EXPECT_TRUE(t.following->followsBottom());
    t.add(700);
    EXPECT_EQ(t.scroll(), t.bottom());
}
