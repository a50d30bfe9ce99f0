#include "chat/engine/ChatTranscript.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatMessageList.h"
#include "chat/views/ChatMessageRow.h"
#include "support/TestSupport.h"
#include "support/WindowWaits.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

ChatMessage said(const QString& id, ChatMessage::Role role, const QString& text) {
    return ChatMessage{id, role, {ChatBlock::text(id + QStringLiteral("-text"), text)}, {}, false};
}
ChatMessage prompt(const QString& id, const QString& text) { return said(id, ChatMessage::Role::user, text); }
ChatMessage reply(const QString& id, const QString& text) { return said(id, ChatMessage::Role::assistant, text); }

// A list tall enough that every row of these short conversations is built.
struct ListWindow {
    ListWindow() : list(new ChatMessageList([](const QString&) {}, &window)) {
        ChatContext::install(&window);
        window.resize(600, 4000);
        list->setGeometry(0, 0, 600, 4000);
        window.show();
        EXPECT_TRUE(test::waitExposed(&window));
    }

    // Each row below the banner is built and shows its own message, in order.
    void expectShows(const QList<ChatMessage>& messages) {
        list->flushLayout();
        ASSERT_EQ(list->rowCount(), messages.size() + 1);
        QSet<QWidget*> widgets;
        for (qsizetype i = 0; i < messages.size(); ++i) {
            auto* row = static_cast<ChatMessageRow*>(list->rowWidget(list->keyAt(int(i + 1))));
            ASSERT_TRUE(row) << "row " << i << " not built";
            EXPECT_EQ(row->message(), messages[i]) << "row " << i << " shows " << row->message().id.toStdString();
            widgets.insert(row);
        }
        EXPECT_EQ(widgets.size(), messages.size()) << "rows share a widget";
        EXPECT_EQ(list->liveRowCount(), messages.size() + 1);
    }

    QWidget window;
    ChatMessageList* list;
};

// Folds the events into the transcript and shows the result through the
// change record it made, as the chat view does.
void show(ListWindow& shown, ChatTranscript& transcript, const QList<ChatEvent>& events) {
    for (const ChatEvent& event : events)
        transcript.apply(event);
    shown.list->setMessages(transcript.messages, transcript.takeChange());
}

} // namespace

// A session file can hold the same message id twice (a prompt sent again,
// lines copied by a resumed session): each occurrence keeps a row of its
// own, with its own content, in its place, whether the list is set anew or
// follows changes.
TEST(ChatMessageList, RepeatedIdsKeepARowEach) {
    ListWindow shown;
    const QList<ChatMessage> first{prompt("u", "First question"), reply("a", "First answer"),
                                   prompt("u", "Second question"), reply("b", "Second answer")};
    shown.list->setMessages(first);
    shown.expectShows(first);
    QWidget* opening = shown.list->rowWidget(shown.list->keyAt(1));

    ChatTranscript transcript;
    transcript.messages = first;
    transcript.recordChanges(true);
    // The same id once more, then the latest of that id answered in place,
    // then an earlier message gone: the rows still match the messages.
    show(shown, transcript, {ChatEvent{ChatEvent::User{prompt("u", "Third question")}}});
    shown.expectShows(transcript.messages);
    show(shown, transcript, {ChatEvent{ChatEvent::Assistant{"a", {ChatBlock::text("x", "Second part")}, {}, {}, {}}}});
    shown.expectShows(transcript.messages);
    QList<ChatMessage> fewer = transcript.messages;
    fewer.removeAt(1);
    ChatTranscriptChange gone;
    gone.noteRemoved("a");
    shown.list->setMessages(fewer, gone);
    shown.expectShows(fewer);
    // Rows that stayed kept their widgets (and what was opened in them).
    EXPECT_EQ(shown.list->rowWidget(shown.list->keyAt(1)), opening);
}

// The list follows the engine's record of each batch (appended, changed,
// removed, prepended) to the same rows as a list set anew.
TEST(ChatMessageList, FollowsEachChangeToTheSameRows) {
    ListWindow shown;
    ChatTranscript transcript;
    transcript.recordChanges(true);
    show(shown, transcript, {ChatEvent{ChatEvent::User{prompt("u1", "Hello")}}});
    shown.expectShows(transcript.messages);
    show(shown, transcript,
         {ChatEvent{ChatEvent::StreamStart{"m1"}}, ChatEvent{ChatEvent::StreamBlock{0, ChatBlock::text("t", "")}},
          ChatEvent{ChatEvent::StreamDelta{0, "Hi "}}, ChatEvent{ChatEvent::StreamDelta{0, "there"}}});
    shown.expectShows(transcript.messages);
    show(shown, transcript, {ChatEvent{ChatEvent::StreamStop{}}, ChatEvent{ChatEvent::User{prompt("u2", "Again")}}});
    shown.expectShows(transcript.messages);
    // A reply that ends empty goes.
    show(shown, transcript, {ChatEvent{ChatEvent::StreamStart{"m2"}}, ChatEvent{ChatEvent::StreamStop{}}});
    shown.expectShows(transcript.messages);

    ChatTranscript earlier;
    earlier.messages = {prompt("e1", "Before"), reply("e2", "Long ago")};
    transcript.prepend(earlier);
    shown.list->setMessages(transcript.messages, transcript.takeChange());
    shown.expectShows(transcript.messages);
}

// While a reply streams, the list takes each changed message alone and
// keeps a list of its own: one shared with the transcript would have the
// transcript copy every message at its next change.
TEST(ChatMessageList, TakesStreamedChangesWithoutSharingTheTranscript) {
    ListWindow shown;
    ChatTranscript transcript;
    transcript.recordChanges(true);
    show(shown, transcript,
         {ChatEvent{ChatEvent::User{prompt("u1", "Hello")}}, ChatEvent{ChatEvent::StreamStart{"m1"}},
          ChatEvent{ChatEvent::StreamBlock{0, ChatBlock::text("t", "")}}});
    for (const char* words : {"Hi ", "there", "\n\nand more"}) {
        show(shown, transcript, {ChatEvent{ChatEvent::StreamDelta{0, words}}});
        EXPECT_EQ(shown.list->messages(), transcript.messages);
        EXPECT_FALSE(shown.list->messages().isSharedWith(transcript.messages));
    }
    shown.expectShows(transcript.messages);
    // A change the list cannot place takes the whole list.
    ChatTranscriptChange unknown;
    unknown.changed = {"m9"};
    QList<ChatMessage> other = transcript.messages;
    other[1] = reply("m1", "Replaced");
    shown.list->setMessages(other, unknown);
    EXPECT_EQ(shown.list->messages(), other);
}
