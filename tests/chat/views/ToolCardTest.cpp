/*
 * Checks how tool calls are shown, from the parts up: a diff and a clipped text, the details made
 * of them, the card with its header, the group of cards and the transcript column that keeps cards
 * across updates. CardHost shows each widget in a window and records the links it opens. Most
 * checks hand a widget a changed call and look at what was kept, what was replaced and, through
 * running counters, what was not computed again. Details and member cards are made on opening and
 * dropped after closing, so the tests wait for them to go.
 */
#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/ChatLinkButton.h"
#include "chat/views/ChatText.h"
#include "chat/views/ChatToolCard.h"
#include "chat/views/ChatToolGroupCard.h"
#include "chat/views/ChatTranscriptColumn.h"
#include "chat/views/ClippedText.h"
#include "chat/views/DiffView.h"
#include "chat/views/StatusMark.h"
#include "chat/views/ToolCardHeader.h"
#include "chat/views/ToolDetails.h"
#include "kit/WindowAppearance.h"
#include "platform/ColorMath.h"
#include "support/TestSupport.h"
#include "support/WindowWaits.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// Counts from 0 and adds no line break at the end: 2 lines with prefix "a" give "a0\na1".
QString numberedLines(int n, const QString& prefix) {
    QStringList all;
    for (int i = 0; i < n; ++i)
        all << prefix + QString::number(i);
    return all.join('\n');
}

ChatToolCall toolCall(const QString& id, const QString& name, const QString& summary = {}) {
    ChatToolCall c;
    c.id = id;
    c.name = name;
    c.summary = summary;
    c.status = ChatToolCall::Status::done;
    return c;
}

// A shown window with a chat context whose links are recorded.
struct CardHost {
    CardHost() {
        ChatContext* context = ChatContext::install(&window);
        // Links land in the opened list instead of leaving the test. The handler holds this host's
        // address, so the host has to stay where it was made.
        context->setLinkHandler([this](const QUrl& url) { opened.append(url); });
        column = new QVBoxLayout(&window);
        window.resize(700, 500);
    }
    template <typename W>
    W* add(W* widget) {
        // Adding to the layout makes the window the parent, so widgets made with a bare new are
        // deleted with the host.
        column->addWidget(widget);
        window.show();
        EXPECT_TRUE(test::waitExposed(&window));
        return widget;
    }

    QWidget window;
    QVBoxLayout* column;
    QList<QUrl> opened;
};

} // namespace

TEST(DiffView, CollapsesToFortyRows) {
    CardHost host;
    // Two edits of 20 rows each and the separator between them.
    const QList<ChatEdit> edits{{numberedLines(10, "a"), numberedLines(10, "b")}, {numberedLines(10, "c"), numberedLines(10, "d")}};
    auto* view = host.add(new DiffView(edits));
    ASSERT_EQ(view->rows().size(), 41);
    // The first edit fills rows 0 to 19, 10 removed and 10 added, so the separator stands at index
    // 20 and the second edit follows from 21.
    EXPECT_EQ(view->rows()[20], (LineDiff::Line{LineDiff::Kind::same, QStringLiteral("\u22EF")}));
    EXPECT_EQ(view->shownRowCount(), 40);
    ASSERT_FALSE(view->toggleButton()->isHidden());
    EXPECT_EQ(view->toggleButton()->text(), "Show all 41 lines");
    QTest::mouseClick(view->toggleButton(), Qt::LeftButton);
    EXPECT_EQ(view->shownRowCount(), 41);
    // 41 rows joined by line breaks hold 40 of them.
    EXPECT_EQ(view->textView()->text().text.count('\n'), 40);
    EXPECT_EQ(view->toggleButton()->text(), "Show less");

    // The rows are worked out once per change of the edits.
    const qint64 before = DiffView::computations();
    // Equal edits must not count as a change, and painting must use the rows already worked out.
    view->setEdits(edits);
    view->repaint();
    EXPECT_EQ(DiffView::computations(), before);
    view->setEdits({{"x", "y"}});
    EXPECT_EQ(DiffView::computations(), before + 1);

    // Exactly forty rows: all shown, no button; an empty line keeps a row.
    auto* forty = host.add(new DiffView(QList<ChatEdit>{{numberedLines(20, "a"), numberedLines(20, "b")}}));
    EXPECT_EQ(forty->shownRowCount(), 40);
    EXPECT_TRUE(forty->toggleButton()->isHidden());
    auto* blank = host.add(new DiffView(QList<ChatEdit>{{"a\n\nb", "a\n\nc"}}));
    // The empty line both versions share is drawn as one space so that it keeps its height. The
    // new line c stands above the old line b.
    EXPECT_EQ(blank->textView()->text().text, "a\n \nc\nb");

    // A line of a minified file shows its first 4,000 characters.
    auto* minified = host.add(new DiffView(QList<ChatEdit>{{"", QString(100000, QLatin1Char('x'))}}));
    // The old text is empty but still counts as one removed line, drawn as a space below the added
    // one. That is the line break and space after the 4,000 characters.
    EXPECT_EQ(minified->textView()->text().text, QString(4000, QLatin1Char('x')) + "\n ");
}

TEST(ClippedText, ShowMoreAndLess) {
    CardHost host;
    // Twelve lines at a limit of twelve: nothing is hidden, so there is no button.
    auto* twelve = host.add(new ClippedText("Result", numberedLines(12, "l"), {}, 12));
    EXPECT_TRUE(twelve->toggleButton()->isHidden());
    EXPECT_EQ(twelve->caption()->text(), "RESULT");

    auto* thirteen = host.add(new ClippedText("Result", numberedLines(13, "l"), {}, 12));
    EXPECT_EQ(thirteen->textView()->text().text, numberedLines(12, "l"));
    ASSERT_FALSE(thirteen->toggleButton()->isHidden());
    // The button names the full count of 13 lines, not the single line that is hidden.
    EXPECT_EQ(thirteen->toggleButton()->text(), "Show more (13 lines)");
    QTest::mouseClick(thirteen->toggleButton(), Qt::LeftButton);
    EXPECT_EQ(thirteen->textView()->text().text, numberedLines(13, "l"));
    EXPECT_EQ(thirteen->toggleButton()->text(), "Show less");
}

TEST(ToolDetails, InputAndResultSlots) {
    CardHost host;
    ChatToolCall edit = toolCall("e", "Edit", "a.txt");
    edit.edits = {{"a\nb", "a\nc"}};
    edit.resultText = "The file was updated";
    auto* details = host.add(new ToolDetails(edit));
    EXPECT_TRUE(details->diff());
    EXPECT_FALSE(details->input());
    // When an edit succeeds the diff says it all, so the tool's own answer is left out. Once it
    // fails the answer is the reason, and it shows beside the diff.
    EXPECT_FALSE(details->result());

    edit.status = ChatToolCall::Status::failed;
    edit.resultText = "String not found";
    details->setCall(edit);
    EXPECT_TRUE(details->diff());
    ASSERT_TRUE(details->result());
    EXPECT_EQ(details->result()->caption()->text(), "ERROR");

    ChatToolCall bash = toolCall("b", "Bash", "cat <<EOF");
    // In the raw string \n is two characters, a JSON escape. Reading the JSON turns it into a real
    // line break, so the input shows all three lines of the command where the summary has only the
    // first.
    bash.inputJSON = R"({"command": "cat <<EOF\nsecret\nEOF"})";
    bash.resultText = "";
    // The same widget goes from an edit to a command, so its diff has to go away. The empty result
    // text gets no slot at all.
    details->setCall(bash);
    EXPECT_FALSE(details->diff());
    ASSERT_TRUE(details->input());
    EXPECT_EQ(details->input()->text(), "cat <<EOF\nsecret\nEOF");
    EXPECT_FALSE(details->result());

    bash.status = ChatToolCall::Status::failed;
    bash.resultText = "exit 1";
    details->setCall(bash);
    ASSERT_TRUE(details->result());
    EXPECT_EQ(details->result()->caption()->text(), "ERROR");
    // The text stays "exit 1": the caption follows the status alone.
    bash.status = ChatToolCall::Status::done;
    details->setCall(bash);
    EXPECT_EQ(details->result()->caption()->text(), "RESULT");
}

TEST(ChatToolCard, HeaderLinkHoverAndToggle) {
    CardHost host;
    ChatToolCall read = toolCall("r", "Read", "src/a.cpp");
    read.filePath = "/tmp/project/src/a.cpp";
    read.status = ChatToolCall::Status::running;
    auto* card = host.add(new ChatToolCard(read));
    EXPECT_EQ(card->header()->accessibleName(), "Read a.cpp");
    EXPECT_EQ(card->header()->accessibleDescription(), "Shows details");
    EXPECT_EQ(card->header()->statusMark()->accessibleName(), "Running");
    ASSERT_TRUE(card->fileLink()->isVisible());
    EXPECT_EQ(card->fileLink()->text(), "a.cpp");
    EXPECT_EQ(test::shownToolTip(card->fileLink()->toolTip()), "/tmp/project/src/a.cpp");
    QTest::mouseClick(card->fileLink(), Qt::LeftButton);
    ASSERT_EQ(host.opened.size(), 1);
    EXPECT_EQ(host.opened.first(), QUrl::fromLocalFile("/tmp/project/src/a.cpp"));
    // The click on the link is used up by the link and must not reach the header, which would open
    // the card.
    EXPECT_FALSE(card->isExpanded());

    // Hover raises the fill and shows the chevron.
    EXPECT_DOUBLE_EQ(card->fillOpacity(), 0.6);
    EXPECT_FALSE(card->header()->chevronShown());
    // Enter and leave are sent straight to the header, so the result does not depend on where the
    // real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(card->header(), &enter);
    EXPECT_DOUBLE_EQ(card->fillOpacity(), 1.0);
    EXPECT_TRUE(card->header()->chevronShown());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(card->header(), &leave);
    EXPECT_FALSE(card->header()->chevronShown());

    // A click on the header opens the details; a new version of the call
    // keeps the card open and updates them.
    QTest::mouseClick(card->header(), Qt::LeftButton, {}, QPoint(card->header()->width() - 20, 8));
    EXPECT_TRUE(card->isExpanded());
    EXPECT_EQ(card->header()->accessibleDescription(), "Hides details");
    ASSERT_TRUE(test::waitFor([&] { return card->details() != nullptr; }));
    read.status = ChatToolCall::Status::done;
    read.resultText = "1\tint main();";
    card->setCall(read);
    EXPECT_TRUE(card->isExpanded());
    EXPECT_EQ(card->header()->statusMark()->accessibleName(), "Done");
    ASSERT_TRUE(card->details()->result());
    EXPECT_EQ(card->details()->result()->text(), "1\tint main();");
    card->toggle();
    // Closing does not have to drop the details at once, so their end is waited for.
    EXPECT_TRUE(test::waitFor([&] { return card->details() == nullptr; }));

    // An edit's diff size, counted once per change of its edits.
    ChatToolCall edit = toolCall("e", "Edit", "x");
    edit.filePath = "/p/x.txt";
    edit.edits = {{"a\nb", "a\nc\nd\ne"}};
    auto* edited = host.add(new ChatToolCard(edit));
    // The line a is in both texts, b is removed, and c, d and e are added. The minus is the true
    // minus sign U+2212, not a hyphen.
    EXPECT_EQ(edited->diffSize(), "+3 \u22121");
    const qint64 counted = ChatToolCard::statsComputations();
    edit.status = ChatToolCall::Status::failed;
    // Only the status changes, so the card must redraw its mark without counting the diff again.
    edited->setCall(edit);
    EXPECT_EQ(ChatToolCard::statsComputations(), counted);
    EXPECT_EQ(edited->header()->statusMark()->accessibleName(), "Failed");

    // A call its turn left without a result stops spinning and says so.
    ChatToolCall bash = toolCall("b", "Bash", "sleep 600");
    bash.status = ChatToolCall::Status::running;
    auto* waiting = host.add(new ChatToolCard(bash));
    StatusMark* mark = waiting->header()->statusMark();
    // Kept as a picture to compare later: the name alone could change while the mark is still
    // drawn as running.
    const QImage spinning = mark->grab().toImage();
    bash.status = ChatToolCall::Status::noResult;
    waiting->setCall(bash);
    EXPECT_EQ(mark->accessibleName(), "No result");
    EXPECT_EQ(test::shownToolTip(mark->toolTip()), "No result: the turn ended before the tool answered");
    EXPECT_NE(mark->grab().toImage(), spinning);
}

TEST(ChatToolGroupCard, MembersStartClosedEachTime) {
    CardHost host;
    QList<ChatToolCall> reads;
    for (const char* id : {"a", "b", "c"}) {
        ChatToolCall r = toolCall(id, "Read", QStringLiteral("%1.txt").arg(id));
        r.filePath = QStringLiteral("/p/%1.txt").arg(id);
        reads.append(r);
    }
    reads[1].status = ChatToolCall::Status::failed;
    auto* group = host.add(new ChatToolGroupCard(reads));
    EXPECT_EQ(group->title(), "Read 3 files");
    EXPECT_EQ(group->header()->accessibleName(), "Read 3 files");
    // One failed call among finished ones marks the whole group as failed.
    EXPECT_EQ(group->header()->statusMark()->accessibleName(), "Failed");
    // A group shows its chevron without a hover, unlike a single card.
    EXPECT_TRUE(group->header()->chevronShown());
    EXPECT_TRUE(group->memberCards().isEmpty());

    QTest::mouseClick(group->header(), Qt::LeftButton);
    ASSERT_EQ(group->memberCards().size(), 3);
    group->memberCards()[1]->setExpanded(true);
    reads.append(toolCall("d", "Read", "d.txt"));
    reads[3].status = ChatToolCall::Status::running;
    group->setCalls(reads);
    EXPECT_EQ(group->title(), "Read 4 files");
    // The second call is still failed, but a running one takes precedence, so the group reads as
    // running until every call has ended.
    EXPECT_EQ(group->header()->statusMark()->accessibleName(), "Running");
    ASSERT_EQ(group->memberCards().size(), 4);
    EXPECT_TRUE(group->memberCards()[1]->isExpanded());

    group->toggle();
    // The member cards are gone before the group opens again. It then makes new ones, which is why
    // the second card, open before, comes back closed.
    EXPECT_TRUE(test::waitFor([&] { return group->memberCards().isEmpty(); }));
    group->toggle();
    ASSERT_EQ(group->memberCards().size(), 4);
    for (ChatToolCard* card : group->memberCards())
        EXPECT_FALSE(card->isExpanded());
}

TEST(ChatTranscriptColumn, ToolRowsKeepTheirCards) {
    CardHost host;
    auto* column = host.add(new ChatTranscriptColumn);
    ChatMessage reply{"m", ChatMessage::Role::assistant, {}, {}, false};
    reply.blocks = {ChatBlock::text("t", "Looking."), ChatBlock::tool(toolCall("a", "Read")),
                    ChatBlock::tool(toolCall("b", "Read")), ChatBlock::tool(toolCall("c", "Bash", "make"))};
    column->setMessages({reply});
    // Four blocks make three rows, since the two Read calls next to each other share a group. The
    // accessors take the message's index and then the row's, not the block's: Bash is block 3 but
    // row 2.
    ASSERT_EQ(column->blockCount(0), 3);
    EXPECT_TRUE(column->markdown(0, 0));
    ASSERT_TRUE(column->groupCard(0, 1));
    ASSERT_TRUE(column->toolCard(0, 2));
    ChatToolCard* bash = column->toolCard(0, 2);
    bash->setExpanded(true);

    // Same id as the call it replaces, now with a result, so the open card takes it as an update
    // and is not made anew.
    ChatToolCall done = toolCall("c", "Bash", "make");
    done.resultText = "ok";
    reply.blocks[3] = ChatBlock::tool(done);
    reply.blocks.append(ChatBlock::text("u", "Built."));
    column->setMessages({reply});
    ASSERT_EQ(column->blockCount(0), 4);
    EXPECT_EQ(column->toolCard(0, 2), bash);
    EXPECT_TRUE(bash->isExpanded());
    EXPECT_EQ(bash->call().resultText, "ok");
    // The text appended after the call becomes row 3. Adding it must not disturb the rows before
    // it.
    EXPECT_TRUE(column->markdown(0, 3));
}

// The counts' green and red, an error's red and the link read at 4.5:1 on
// the chat's background in both schemes, also on a card's full fill, and
// so does the done mark's ink.
TEST(ChatToolCard, MarksReadInBothSchemes) {
    for (const bool dark : {false, true}) {
        QWidget pane;
        pane.setPalette(WindowAppearance::palette(dark));
        const QColor window = pane.palette().color(QPalette::Window);
        const QColor quinary = ChatStyle::quinary(&pane);
        // The quinary colour is translucent, so the fill a reader sees is its blend over the
        // window by its alpha. Rebuilding it from rgb() drops that alpha, so it is applied only
        // once.
        const QColor fill = ColorMath::blend(window, QColor(quinary.rgb()), quinary.alphaF());
        for (const QColor& color : {ChatStyle::green(&pane), ChatStyle::red(&pane)}) {
            EXPECT_GE(ColorMath::contrast(color, window), 4.5) << dark << " " << color.name().toStdString();
            EXPECT_GE(ColorMath::contrast(color, fill), 4.5) << dark << " " << color.name().toStdString();
        }
        EXPECT_GE(ColorMath::contrast(ChatStyle::link(&pane), window), 4.5) << dark;
        EXPECT_GE(ColorMath::contrast(ChatStyle::link(&pane), fill), 4.5) << dark;
        EXPECT_GE(ColorMath::contrast(ChatStyle::secondary(&pane), fill), 4.5) << dark;
        // The done check mark, whose thin strokes smooth to about 3:1.
        EXPECT_GE(ColorMath::contrast(StatusMark::doneInk(&pane), window), 4.5) << dark;
        EXPECT_GE(ColorMath::contrast(StatusMark::doneInk(&pane), fill), 4.5) << dark;
    }
}
