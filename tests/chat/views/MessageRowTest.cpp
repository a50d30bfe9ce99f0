/*
 * Builds chat message rows from hand-made messages and checks what a shown window then holds:
 * pictures and a bubble for a user, a joined caption for the system, a list of block views for the
 * assistant. The small helpers make messages and blocks, and RowHost lays the rows out in an
 * exposed window, so that positions and drawn pixels can be compared as well as contents. Several
 * tests then pass a changed message to the same row through setMessage and compare widgets and
 * open states with those from before. Media cards arrive later than the call that asks for them,
 * so those checks wait on the event loop.
 */
#include "chat/TextClip.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatImageCard.h"
#include "chat/views/ChatImageThumbnail.h"
#include "chat/views/ChatMarkdown.h"
#include "chat/views/ChatMessageRow.h"
#include "chat/views/ChatText.h"
#include "chat/views/ChatToolCard.h"
#include "chat/views/ChatToolGroupCard.h"
#include "chat/views/ThinkingDisclosure.h"
#include "kit/ClaudeMark.h"
#include "kit/Pulse.h"
#include "kit/WindowAppearance.h"
#include "platform/Appearance.h"
#include "platform/ColorMath.h"
#include "support/TestSupport.h"
#include "DrawnInk.h"
#include "support/WindowWaits.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// Messages made without an id share "m1", so one handed to setMessage of an existing row counts as
// a newer version of the same message, not as another one.
ChatMessage message(ChatMessage::Role role, QList<ChatBlock> blocks, const QString& id = QStringLiteral("m1")) {
    ChatMessage m;
    m.id = id;
    m.role = role;
    m.blocks = std::move(blocks);
    return m;
}

// The tests pass paths of files that do not exist: a thumbnail must stand for its block even when
// no picture can be read.
ChatBlock picture(const QString& id, const QString& path) {
    return ChatBlock::image(id, ChatImage{std::nullopt, QUrl::fromLocalFile(path), {}});
}

// Calls made here differ only in id and name, so whether they end up in one group depends on the
// name and on their place among the blocks.
ChatBlock tool(const QString& id, const QString& name) {
    ChatToolCall call;
    call.id = id;
    call.name = name;
    call.summary = QStringLiteral("src/a.cpp");
    call.status = ChatToolCall::Status::done;
    return ChatBlock::tool(call);
}

// A shown window at scale `z` holding rows.
struct RowHost {
    // The context and its scale are in place before the first row is made, so a row never sees
    // another scale. With no margins around the column and a window 700 wide, a row is wider than
    // the bubble's limit of 560, and that limit can show.
    explicit RowHost(double z = 1) {
        ChatContext::install(&window)->setScale(z);
        column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        window.resize(700, 600);
    }
    // Can be called again on the same host: rows pile up in the column and the window stays shown.
    // The wait is checked with EXPECT because gtest's ASSERT macros cannot leave a function that
    // returns a value. The window owns the row, so the pointer is good until the host goes.
    ChatMessageRow* add(const ChatMessage& m) {
        auto* row = new ChatMessageRow(m, &window);
        column->addWidget(row);
        window.show();
        EXPECT_TRUE(test::waitExposed(&window));
        return row;
    }
    QWidget window;
    QVBoxLayout* column;
};

} // namespace

TEST(ChatMessageRow, UserTurnShowsImagesAboveTheBubble) {
    using R = ChatMessage::Role;
    struct Case {
        const char* name;
        QList<ChatBlock> blocks;
        int images;
        // No value means that no bubble widget may exist at all, which is different from a bubble
        // with an empty text.
        std::optional<QString> bubble;
    };
    // Texts are joined by a blank line and the bubble depends on the joined result. One empty text
    // joins to nothing and gets no bubble, while two empty ones join to "\n\n", which is not empty
    // and does get one.
    const QList<Case> cases{
        {"only images", {picture("i1", "/nonexistent/a.png"), picture("i2", "/nonexistent/b.png")}, 2, std::nullopt},
        {"only text", {ChatBlock::text("t1", "Fix the build")}, 0, QStringLiteral("Fix the build")},
        {"neither", {}, 0, std::nullopt},
        {"one empty text", {ChatBlock::text("t1", "")}, 0, std::nullopt},
        {"two empty texts", {ChatBlock::text("t1", ""), ChatBlock::text("t2", "")}, 0, QStringLiteral("\n\n")},
        {"thinking and tools left out",
         {ChatBlock::thinking("k", "secret"), tool("c1", "Bash"), ChatBlock::text("t1", "a"), ChatBlock::text("t2", "b")},
         0,
         QStringLiteral("a\n\nb")},
        // A pasted text of megabytes: its first stretch and the count of the rest.
        {"huge text", {ChatBlock::text("t1", QString(3'000'000, QLatin1Char('p')))}, 0,
         TextClip::drawn(QString(3'000'000, QLatin1Char('p')))},
    };
    RowHost host;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatMessageRow* row = host.add(message(R::user, c.blocks));
        EXPECT_EQ(row->userImages().size(), c.images);
        EXPECT_EQ(row->bubbleText() != nullptr, c.bubble.has_value());
        if (row->bubbleText()) {
            EXPECT_EQ(row->bubbleText()->text().text, *c.bubble);
        }
        // Block views and the mark belong to the assistant's rows, so a user's row has neither,
        // even when its message carries thinking and tool blocks.
        EXPECT_TRUE(row->blockViews().isEmpty());
        EXPECT_EQ(row->mark(), nullptr);
    }

    // Images come first, in block order, whatever the order of the blocks;
    // the bubble stands at the trailing edge, at most 560 wide.
    ChatMessageRow* mixed = host.add(message(
        R::user, {ChatBlock::text("t", QString(400, QLatin1Char('w')).replace(QLatin1Char('w'), QStringLiteral("word "))),
                  picture("i1", "/nonexistent/first.png"), picture("i2", "/nonexistent/second.png")}));
    // Layout runs from posted events, so they are delivered before any position is read.
    QApplication::processEvents();
    ASSERT_EQ(mixed->userImages().size(), 2);
    EXPECT_EQ(mixed->userImages()[0]->image().url->toLocalFile(), "/nonexistent/first.png");
    EXPECT_LT(mixed->userImages()[0]->x(), mixed->userImages()[1]->x());
    QWidget* bubble = mixed->bubble();
    // A thumbnail's y counts from the container that holds it, so the container's y is the one to
    // compare with the bubble's.
    EXPECT_GT(bubble->y(), mixed->userImages()[0]->parentWidget()->y());
    // The text is 400 times "word ", 2,000 characters, far more than one line holds, so the bubble
    // is pushed to its greatest width.
    EXPECT_LE(bubble->width(), 560);
    // QRect::right() is left plus width minus one: in a row 700 wide, a bubble flush with the edge
    // ends at 699.
    EXPECT_EQ(bubble->geometry().right(), mixed->width() - 1);
    EXPECT_GE(bubble->x(), 48);

    // A new version of the message changes the row in place.
    mixed->setMessage(message(R::user, {ChatBlock::text("t", "short")}));
    EXPECT_TRUE(mixed->userImages().isEmpty());
    EXPECT_EQ(mixed->bubbleText()->text().text, "short");
}

// A bubble made in one scheme reads in the other once the window changes:
// the row hears of the change before the bubble inside it does.
TEST(ChatMessageRow, TheBubbleFollowsTheScheme) {
    RowHost host;
    host.window.setPalette(WindowAppearance::palette(true));
    ChatMessageRow* row = host.add(message(ChatMessage::Role::user, {ChatBlock::text("t", "Fix the build")}));
    // The row was built dark, so light comes first: both turns of the loop are then real changes,
    // from dark to light and back again.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        host.window.setPalette(WindowAppearance::palette(dark));
        QApplication::processEvents();
        const QColor window = host.window.palette().color(QPalette::Window);
        // Measured on the pixels the bubble draws, since a palette could be right while the text
        // is still painted in the old ink. 4.5 is the contrast WCAG asks for normal text.
        EXPECT_GE(ColorMath::contrast(test::drawnInk(row->bubbleText()), window), 4.5);
    }
}

TEST(ChatMessageRow, SystemCaptionJoinsItsTexts) {
    RowHost host;
    ChatMessageRow* row = host.add(message(ChatMessage::Role::system,
                                           {ChatBlock::text("a", "Compacted."), tool("c", "Bash"),
                                            ChatBlock::text("b", "**Not** markdown")}));
    // Here the texts are joined by one space, not by a blank line as in a bubble. The tool block
    // between them is skipped and the asterisks stay as typed.
    EXPECT_EQ(row->caption()->text(), "Compacted. **Not** markdown");
    const QString huge(3'000'000, QLatin1Char('s'));
    EXPECT_EQ(host.add(message(ChatMessage::Role::system, {ChatBlock::text("h", huge)}))->caption()->text(),
              TextClip::drawn(huge, TextClip::kExpandedCharacters));
    // The mask leaves out the vertical flags, so only the horizontal centring is checked.
    EXPECT_EQ(row->caption()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    // Drawn in the caption's own quieter ink, not the text colour of the
    // scheme: the darkest pixel of a light scheme's caption is grey.
    ASSERT_TRUE(test::waitExposed(row->window()));
    const QColor drawn = test::drawnInk(row->caption());
    const QColor ink = row->caption()->palette().color(QPalette::WindowText);
    // Lightness runs from 0 to 255. The margin of 24 allows for smoothed strokes that do not quite
    // reach the full ink.
    EXPECT_LE(std::abs(drawn.lightness() - ink.lightness()), 24)
        << drawn.name().toStdString() << " drawn for " << ink.name().toStdString();
    // A system message without texts still has its caption label, only empty, so caption() can be
    // used without a null check here.
    EXPECT_EQ(host.add(message(ChatMessage::Role::system, {tool("c", "Bash")}))->caption()->text(), "");
}

TEST(ChatMessageRow, AssistantTurnPicksAViewPerRow) {
    RowHost host;
    ChatMessage reply = message(ChatMessage::Role::assistant,
                                {ChatBlock::thinking("k", "Let me look."), tool("r1", "Read"), tool("r2", "Read"),
                                 tool("r3", "Read"), ChatBlock::text("t", "Three files **read**."), tool("b", "Bash"),
                                 picture("p", "/nonexistent/shot.png")});
    ChatMessageRow* row = host.add(reply);
    const QList<QWidget*> views = row->blockViews();
    // Seven blocks make five views: thinking, one group for the three Read calls in a row, the
    // text, a card for the lone Bash call, and the picture.
    ASSERT_EQ(views.size(), 5);
    EXPECT_TRUE(qobject_cast<ThinkingDisclosure*>(views[0]));
    auto* group = qobject_cast<ChatToolGroupCard*>(views[1]);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->calls().size(), 3);
    EXPECT_TRUE(qobject_cast<ChatMarkdown*>(views[2]));
    EXPECT_TRUE(qobject_cast<ChatToolCard*>(views[3]));
    EXPECT_TRUE(qobject_cast<ChatImageThumbnail*>(views[4]));
    for (int i = 1; i < views.size(); ++i)
        EXPECT_GT(views[i]->y(), views[i - 1]->y());
    EXPECT_EQ(row->mark()->color(), ClaudeMark::clay());
    EXPECT_EQ(row->mark()->size(), QSize(18, 18));

    // Opened views stay open as the message grows, and come back open in a
    // new row given the row's open keys.
    group->setExpanded(true);
    static_cast<ThinkingDisclosure*>(views[0])->setExpanded(true);
    // The new Read call lands after the picture, not next to the first three, so it must not join
    // their group: the group keeps its 3 calls and the row gets a sixth view.
    reply.blocks.append(tool("r4", "Read"));
    // Same id and same place as the text before, so its view takes the longer text.
    reply.blocks[4] = ChatBlock::text("t", "Three files **read**. And more");
    row->setMessage(reply);
    EXPECT_EQ(row->blockViews()[1], group);
    EXPECT_EQ(group->calls().size(), 3);
    EXPECT_EQ(row->blockViews().size(), 6);
    EXPECT_TRUE(group->isExpanded());
    EXPECT_EQ(static_cast<ChatMarkdown*>(row->blockViews()[2])->text(), "Three files **read**. And more");
    const QSet<QString> open = row->openRows();
    // One key for the thinking and one for the group, the two views opened above. The Bash card
    // was never opened, so it has no key and stays closed in the second row.
    EXPECT_EQ(open.size(), 2);
    ChatMessageRow* again = host.add(reply);
    again->reopen(open);
    EXPECT_TRUE(static_cast<ThinkingDisclosure*>(again->blockViews()[0])->isExpanded());
    EXPECT_TRUE(static_cast<ChatToolGroupCard*>(again->blockViews()[1])->isExpanded());
    EXPECT_FALSE(static_cast<ChatToolCard*>(again->blockViews()[3])->isExpanded());
}

TEST(ChatMessageRow, AssistantTurnShowsItsMediaBelowItsRowsAndKeepsTheirCards) {
    QTemporaryDir folder;
    // Real image files are needed here, since a card is made only for a path that names an
    // existing file.
    for (const char* name : {"a.png", "b.png"}) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(test::pngBytes(QSize(40, 30)));
    }
    RowHost host;
    ChatContext::of(&host.window)->setFolder(folder.path());
    // Message id and block ids stay the same in each call, so the row takes each reply as a new
    // version of one message and can keep its cards.
    const auto reply = [](const QString& text) {
        return message(ChatMessage::Role::assistant, {ChatBlock::text("t", text), tool("c", "Bash")}, "media-row");
    };
    ChatMessageRow* row = host.add(reply("Here: ![A](a.png)"));
    ASSERT_TRUE(test::waitFor([&] { return row->mediaCards().size() == 1; }, 30000));
    // QPointer turns null once the widget is deleted, which is how the test later sees that the
    // card is gone without touching freed memory.
    QPointer<QWidget> first = row->mediaCards()[0];
    ASSERT_TRUE(qobject_cast<ChatImageCard*>(first));
    EXPECT_EQ(static_cast<ChatImageCard*>(first.data())->media().caption, "A");
    // The last block view is the Bash card: the media stands below it although the text that names
    // the picture comes first.
    ASSERT_TRUE(test::waitFor([&] { return first->y() > row->blockViews().last()->y(); }));

    // A card stays with its item while the message changes around it.
    row->setMessage(reply("Here: ![B](b.png) and ![A](a.png) and ![gone](missing.png)"));
    // Three pictures are named, but missing.png is not in the folder, so two cards come. They
    // follow the order of the text, which moves the kept card for A from index 0 to index 1.
    ASSERT_TRUE(test::waitFor([&] { return row->mediaCards().size() == 2; }, 30000));
    EXPECT_EQ(row->mediaCards()[1], first);
    EXPECT_TRUE(test::waitFor([&] { return row->mediaCards()[0]->y() < first->y(); }));
    row->setMessage(reply("Only ![B](b.png)"));
    ASSERT_TRUE(test::waitFor([&] { return first.isNull(); }, 30000));
    EXPECT_EQ(row->mediaCards().size(), 1);

    // Another folder resolves the paths again; there they name nothing.
    QTemporaryDir empty;
    // The message is not set again: the change of folder in the context alone must make the row
    // look up its paths anew.
    ChatContext::of(&host.window)->setFolder(empty.path());
    EXPECT_TRUE(test::waitFor([&] { return row->mediaCards().isEmpty(); }, 30000));
}

TEST(ChatMessageRow, EmptyAssistantTurnPulsesWhileItStreams) {
    RowHost host;
    ChatMessage streaming = message(ChatMessage::Role::assistant, {});
    streaming.isStreaming = true;
    ChatMessageRow* row = host.add(streaming);
    EXPECT_TRUE(row->blockViews().isEmpty());
    // With no block to show yet, the pulsing mark is the sign that a reply is on its way. It stops
    // as soon as streaming ends, even if the message is still empty.
    EXPECT_TRUE(isPulsing(row->mark()));
    streaming.isStreaming = false;
    row->setMessage(streaming);
    EXPECT_FALSE(isPulsing(row->mark()));

    // Under Reduce Motion the mark stands still.
    Appearance::shared().setPortalValues(std::nullopt, false);
    // The motion setting lives in the shared Appearance, outside this host. The check below is an
    // EXPECT, which does not leave the test, so the reset on the last line is reached and later
    // tests do not inherit the setting.
    streaming.isStreaming = true;
    EXPECT_FALSE(isPulsing(host.add(streaming)->mark()));
    Appearance::shared().setPortalValues(std::nullopt, std::nullopt);
}

TEST(ThinkingDisclosure, OpensToTheReasoningBesideAFixedBar) {
    for (const double z : {1.0, 2.0}) {
        SCOPED_TRACE(z);
        RowHost host(z);
        ChatMessageRow* row =
            host.add(message(ChatMessage::Role::assistant, {ChatBlock::thinking("k", "First, read the **file**.")}));
        // value(0) gives null for an empty list, where an index would fail, so a missing view ends
        // in the ASSERT below.
        auto* disclosure = qobject_cast<ThinkingDisclosure*>(row->blockViews().value(0));
        ASSERT_TRUE(disclosure);
        QAbstractButton* line = disclosure->button();
        EXPECT_EQ(line->accessibleName(), "Thought for a moment");
        EXPECT_EQ(line->accessibleDescription(), "Shows Claude's reasoning");
        // The reasoning widget is made only when the disclosure opens, so it is null until then.
        EXPECT_EQ(disclosure->reasoning(), nullptr);

        QTest::mouseClick(line, Qt::LeftButton);
        EXPECT_TRUE(disclosure->isExpanded());
        EXPECT_EQ(line->accessibleDescription(), "Hides Claude's reasoning");
        ChatText* reasoning = disclosure->reasoning();
        ASSERT_TRUE(reasoning);
        EXPECT_EQ(reasoning->text().text, "First, read the **file**.");
        EXPECT_TRUE(reasoning->font().italic());
        EXPECT_TRUE(QTest::qWaitFor([&] { return reasoning->height() > 0 && reasoning->isVisible(); }, 5000));
        // The indent grows with the scale, 10 at scale 1 and 20 at scale 2, while the bar beside
        // it keeps its width.
        EXPECT_EQ(reasoning->x(), qRound(10 * z));

        // The bar: 2 pixels at every scale, where the text stands.
        const QImage shot = reasoning->parentWidget()->grab().toImage();
        const int y = reasoning->y() + reasoning->height() / 2;
        // Column 5 lies between the bar, in columns 0 and 1, and the text, which starts at 10 or
        // later, so it shows the plain background at both scales.
        const QColor background = shot.pixelColor(5, y);
        EXPECT_NE(shot.pixelColor(0, y), background);
        EXPECT_NE(shot.pixelColor(1, y), background);
        EXPECT_EQ(shot.pixelColor(2, y), background);

        // A streamed reasoning shows its growth; the label stays.
        ChatMessage grown = row->message();
        grown.blocks[0] = ChatBlock::thinking("k", "First, read the **file**. Then fix it.");
        row->setMessage(grown);
        // Asked of the disclosure found before setMessage: the view must have been kept, and still
        // be open, for the longer text to show here.
        EXPECT_EQ(disclosure->reasoning()->text().text, "First, read the **file**. Then fix it.");
        EXPECT_EQ(line->text(), "Thought for a moment");

        QTest::mouseClick(line, Qt::LeftButton);
        EXPECT_FALSE(disclosure->isExpanded());
        EXPECT_EQ(line->accessibleDescription(), "Shows Claude's reasoning");
    }
}
