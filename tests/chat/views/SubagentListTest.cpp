/*
 * Checks the list of subagents and its rows: dividers, which parts of a row show in which state,
 * the tool cards opened on request, the cutting of long text and the limit on height. Agents are
 * plain values made by the helpers; a changed list goes in through setAgents, and the row pointer
 * taken before is used after it to prove that a row stays with its subagent. Checks of visibility
 * need the shown window of Shown, while those of counts and text run on widgets that are never
 * shown.
 */
#include "chat/views/ChatContext.h"
#include "chat/views/ChatLinkButton.h"
#include "chat/views/ChatToolCard.h"
#include "chat/views/StatusMark.h"
#include "chat/views/SubagentList.h"
#include "support/TestSupport.h"
#include "support/WindowWaits.h"

#include <QAccessible>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

ChatBlock toolBlock(const QString& id) {
    ChatToolCall call;
    call.id = id;
    call.name = QStringLiteral("Bash");
    call.inputJSON = QStringLiteral(R"({"command":"ls"})");
    call.status = ChatToolCall::Status::done;
    return ChatBlock::tool(call);
}

ChatSubagent subagent(const QString& id, ChatSubagent::Status status = ChatSubagent::Status::running) {
    ChatSubagent a;
    a.id = id;
    a.description = QStringLiteral("Look around the project");
    a.status = status;
    return a;
}

// A subagent whose messages hold three tool calls among text, thinking
// and an image.
ChatSubagent withTools(const QString& id) {
    ChatSubagent a = subagent(id);
    // One of the three calls sits in a user message, so a count that looked at the assistant's
    // messages alone would come to 2.
    a.messages = {
        ChatMessage{"m1", ChatMessage::Role::assistant,
                    {ChatBlock::text("t", "Looking."), toolBlock("c1"), ChatBlock::thinking("k", "Hm."), toolBlock("c2")},
                    {}, false},
        ChatMessage{"m2", ChatMessage::Role::user, {ChatBlock::image("i", ChatImage{}), toolBlock("c3")}, {}, false},
    };
    return a;
}

// A list in a window at scale 1.
struct Shown {
    QWidget host;
    SubagentList* list;
    // The host is declared before the list and so is built first, which lets the list take it as
    // parent in the initializer. The host then also deletes the list.
    explicit Shown(const QList<ChatSubagent>& agents) : list(new SubagentList(agents, &host)) {
        ChatContext::install(&host);
        // No layout is in play, so the list gets its own size hint as its size. The height test
        // relies on this when it reads height().
        list->setFixedSize(list->sizeHint());
        host.show();
        EXPECT_TRUE(test::waitExposed(&host));
    }
};

} // namespace

TEST(SubagentList, DividersStandBetweenRowsOnly) {
    SubagentList one({subagent("a")});
    EXPECT_EQ(one.rows().size(), 1);
    EXPECT_TRUE(one.dividers().isEmpty());
    SubagentList three({subagent("a"), subagent("b"), subagent("c")});
    EXPECT_EQ(three.rows().size(), 3);
    EXPECT_EQ(three.dividers().size(), 2);
    // Going from three agents to two must take a divider away as well: there is always one fewer
    // than there are rows.
    three.setAgents({subagent("c"), subagent("a")});
    EXPECT_EQ(three.dividers().size(), 1);
}

TEST(SubagentRow, SummaryOnlyOnceFinished) {
    ChatSubagent agent = subagent("a");
    agent.type = QStringLiteral("Explore");
    agent.activity = QStringLiteral("Reading src/main.cpp");
    // The summary is already set while the agent runs, so the row must hold it back by status, not
    // by whether there is a text.
    agent.summary = QStringLiteral("All read.");
    Shown shown({agent});
    SubagentRow* row = shown.list->rows().constFirst();
    EXPECT_EQ(row->mark()->status(), ChatToolCall::Status::running);
    EXPECT_TRUE(row->typeTag()->isVisible());
    EXPECT_EQ(row->typeTag()->text(), QStringLiteral("Explore"));
    EXPECT_TRUE(row->activity()->isVisible());
    EXPECT_FALSE(row->summary()->isVisible());
    // This agent has no messages and so no tool calls, which leaves the button nothing to count.
    EXPECT_FALSE(row->toolsButton()->isVisible());

    agent.status = ChatSubagent::Status::failed;
    agent.type.reset();
    agent.activity.reset();
    shown.list->setAgents({agent});
    // The row is the one taken before setAgents: an agent with the same id keeps its row, which
    // now shows the new status. The agent's own status type is mapped to that of a tool call for
    // the mark.
    EXPECT_EQ(row->mark()->status(), ChatToolCall::Status::failed);
    EXPECT_FALSE(row->typeTag()->isVisible());
    EXPECT_FALSE(row->activity()->isVisible());
    EXPECT_TRUE(row->summary()->isVisible());
    EXPECT_EQ(row->summary()->text(), QStringLiteral("All read."));
    EXPECT_TRUE(row->summary()->textInteractionFlags() & Qt::TextSelectableByMouse);
}

// The button counts the tool calls of all messages and opens their cards,
// collapsed; the row keeps them open while its subagent runs on, and a new
// list (the popover opened anew) starts closed.
TEST(SubagentRow, ToolCallsOpenOnRequestAndStayOpen) {
    Shown shown({withTools("a")});
    SubagentRow* row = shown.list->rows().constFirst();
    ASSERT_TRUE(row->toolsButton()->isVisible());
    EXPECT_EQ(row->toolsButton()->text(), QStringLiteral("Show 3 tool calls"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(row->toolsButton())->text(QAccessible::Name),
              QStringLiteral("Show 3 tool calls"));
    EXPECT_TRUE(row->toolCards().isEmpty());

    row->toolsButton()->click();
    EXPECT_EQ(row->toolsButton()->text(), QStringLiteral("Hide 3 tool calls"));
    QStringList ids;
    for (ChatToolCard* card : row->toolCards()) {
        ids.append(card->call().id);
        EXPECT_FALSE(card->isExpanded());
    }
    // The cards follow the order of the messages, then of the blocks in each, with text, thinking
    // and the image passed over.
    EXPECT_EQ(ids, (QStringList{"c1", "c2", "c3"}));
    row->toolCards().constFirst()->setExpanded(true);

    ChatSubagent more = withTools("a");
    more.messages.append(ChatMessage{"m3", ChatMessage::Role::assistant, {toolBlock("c4")}, {}, false});
    // A fourth call and a second agent arrive together. Neither may rebuild the first row or its
    // cards, or the card opened above would be closed again.
    shown.list->setAgents({more, subagent("b")});
    ASSERT_EQ(shown.list->rows().constFirst(), row);
    EXPECT_TRUE(row->showsTools());
    EXPECT_EQ(row->toolsButton()->text(), QStringLiteral("Hide 4 tool calls"));
    ASSERT_EQ(row->toolCards().size(), 4);
    EXPECT_TRUE(row->toolCards().constFirst()->isExpanded());

    SubagentList anew({more});
    EXPECT_FALSE(anew.rows().constFirst()->showsTools());
}

TEST(SubagentText, StopsAfterItsLines) {
    const QString word = QStringLiteral("word ");
    SubagentText text(13, QFont::Medium, ChatCardLabel::Shade::primary, 2);
    text.setFullText(word.repeated(200));
    // A thousand characters cannot fit in two lines of 200 pixels, so the second line is cut and
    // ends in an ellipsis. The ellipsis has to fit in the width too, which the measurement below
    // checks.
    const QStringList lines = text.linesAt(200);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
    EXPECT_LE(QFontMetrics(text.font()).horizontalAdvance(lines.last()), 200);
    text.setFullText(QStringLiteral("short"));
    EXPECT_EQ(text.linesAt(200), QStringList{"short"});
    // Lines of the text itself count too.
    text.setFullText(QStringLiteral("one\ntwo\nthree"));
    EXPECT_EQ(text.linesAt(200).size(), 2);
    EXPECT_EQ(text.linesAt(200).first(), QStringLiteral("one"));
}

TEST(SubagentList, AsTallAsItsRowsUpToTheLimit) {
    SubagentList few({subagent("a"), subagent("b")});
    EXPECT_EQ(few.sizeHint().width(), 380);
    EXPECT_LT(few.sizeHint().height(), 460);
    QList<ChatSubagent> many;
    for (int i = 0; i < 30; ++i)
        many.append(subagent(QString::number(i)));
    Shown shown(many);
    // Thirty rows would be taller than 460, so the height stops there and the scroll bar gets a
    // range for the rest.
    EXPECT_EQ(shown.list->height(), 460);
    EXPECT_GT(shown.list->verticalScrollBar()->maximum(), 0);
}
