// The recorded conversations of the real agent in the transcript list: a
// chat opened on the session file the agent wrote shows what the chat that
// streamed the conversation showed.
#include "chat/RecordedConversations.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatMarkdown.h"
#include "chat/views/ChatMessageList.h"
#include "chat/views/ChatMessageRow.h"
#include "chat/views/ChatText.h"
#include "chat/views/ChatToolCard.h"
#include "chat/views/ChatToolGroupCard.h"
#include "chat/views/ThinkingDisclosure.h"
#include "support/WindowWaits.h"

#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

QString callLine(const ChatToolCall& call) {
    return QStringLiteral("%1 %2 [%3] %4")
        .arg(call.name, call.summary, QString::number(int(call.status)), call.resultText.value_or(QString()).left(160));
}

// What a built row shows, in words: the user's bubble, or each of the
// assistant's block views in order.
QStringList describe(const ChatMessageRow& row) {
    QStringList lines;
    switch (row.message().role) {
    case ChatMessage::Role::user:
        lines.append(QStringLiteral("you: ") + (row.bubbleText() ? row.bubbleText()->text().text : QString()) +
                     QStringLiteral(" +%1 images").arg(row.userImages().size()));
        break;
    case ChatMessage::Role::assistant:
        for (QWidget* view : row.blockViews()) {
            if (auto* markdown = qobject_cast<ChatMarkdown*>(view))
                lines.append(QStringLiteral("text: ") + markdown->text());
            else if (auto* thinking = qobject_cast<ThinkingDisclosure*>(view))
                lines.append(QStringLiteral("thinking: ") + thinking->text());
            else if (auto* card = qobject_cast<ChatToolCard*>(view))
                lines.append(QStringLiteral("tool: ") + callLine(card->call()));
            else if (auto* group = qobject_cast<ChatToolGroupCard*>(view)) {
                lines.append(QStringLiteral("group: ") + group->title());
                for (const ChatToolCall& call : group->calls())
                    lines.append(QStringLiteral("  ") + callLine(call));
            } else
                lines.append(QString::fromLatin1(view->metaObject()->className()));
        }
        break;
    case ChatMessage::Role::system:
        break;
    }
    return lines;
}

// The user's and the assistant's rows of a conversation shown in a list,
// each built in its turn by scrolling it into view.
QStringList shownRows(const QList<ChatMessage>& messages) {
    QWidget window;
    ChatContext::install(&window);
    auto* list = new ChatMessageList([](const QString&) {}, &window);
    window.resize(700, 800);
    list->setGeometry(0, 0, 700, 800);
    window.show();
    EXPECT_TRUE(test::waitExposed(&window));
    list->setMessages(messages);
    list->flushLayout();
    QStringList rows;
    for (int i = 1; i < list->rowCount(); ++i) {
        const QString key = list->keyAt(i);
        list->verticalScrollBar()->setValue(list->rowRect(key).top());
        list->flushLayout();
        auto* row = static_cast<ChatMessageRow*>(list->rowWidget(key));
        if (!row) {
            ADD_FAILURE() << "row " << i << " not built in view";
            continue;
        }
        if (row->message().role != ChatMessage::Role::system)
            rows.append(QStringLiteral("— %1").arg(row->message().role == ChatMessage::Role::user ? "user" : "assistant"));
        rows += describe(*row);
    }
    return rows;
}

} // namespace

// Every recording: the session file loaded shows the assistant's rows the
// stream showed, and the user's prompts (which the stream never echoes) in
// their bubbles where they were sent.
TEST(RecordedList, ASessionFileShowsWhatTheStreamShowed) {
    for (const QString& name : test::recordedScenarios()) {
        SCOPED_TRACE(name.toStdString());
        const std::optional<ChatTranscript> stored = test::loadRecordedSession(name);
        ASSERT_TRUE(stored);
        const QStringList fromFile = shownRows(stored->messages);
        EXPECT_EQ(fromFile.join('\n').toStdString(),
                  shownRows(test::recordedLiveTranscript(name).messages).join('\n').toStdString());
        for (const QString& prompt : test::recordedPrompts(name))
            EXPECT_TRUE(fromFile.contains(QStringLiteral("you: ") + prompt + QStringLiteral(" +0 images")))
                << prompt.toStdString();
    }
}

// A long conversation made of recordings in a row, each with ids of its
// own, shows each recording's rows in turn: every prompt before its reply.
TEST(RecordedList, ALongSessionKeepsEachTurnInItsPlace) {
    const QStringList names{"thinking", "bash", "searches", "edit", "thinking", "bash", "searches", "edit"};
    test::TempHome home;
    const ClaudeSessionID id = ClaudeSessionID::make();
    home.write(QStringLiteral(".claude/projects/-long/") + id.key() + QStringLiteral(".jsonl"), test::recordedSession(names));
    const std::optional<ChatTranscript> stored = ChatProtocol::loadTranscript(id);
    ASSERT_TRUE(stored);
    QStringList expected;
    for (const QString& name : names)
        expected += shownRows(test::recordedLiveTranscript(name).messages);
    EXPECT_EQ(shownRows(stored->messages).join('\n').toStdString(), expected.join('\n').toStdString());
}
