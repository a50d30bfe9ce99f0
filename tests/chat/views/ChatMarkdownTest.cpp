#include "chat/ChatFileLinks.h"
#include "chat/MarkdownParser.h"
#include "chat/TextClip.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatLinks.h"
#include "chat/views/ChatMarkdown.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/ChatText.h"
#include "chat/views/CodeCard.h"
#include "chat/views/HorizontalScroll.h"
#include "chat/views/MarkdownBlockView.h"
#include "chat/views/MarkdownList.h"
#include "chat/views/MarkdownTable.h"
#include "chat/views/MarkdownTableGrid.h"
#include "kit/WindowAppearance.h"
#include "platform/ColorMath.h"
#include "platform/Symbols.h"
#include "support/TestSupport.h"
#include "support/WindowWaits.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// A chat host: a window holding a context, and a markdown view in it.
struct Host {
    QWidget window;
    ChatContext* context = ChatContext::install(&window);
    ChatFileLinks links;
    ChatMarkdown* markdown;
    QList<QUrl> opened;

    explicit Host(double z = 1.0, const QString& folder = {}) {
        context->setScale(z);
        context->setFolder(folder);
        context->setLinkHandler([this](const QUrl& url) { opened << url; });
        auto* layout = new QVBoxLayout(&window);
        markdown = new ChatMarkdown(&window, &links);
        layout->addWidget(markdown);
        layout->addStretch(1);
        window.resize(600, 800);
    }
    MarkdownBlockView* block(int i) const { return markdown->blockView(i); }
    ChatText* text(int i) const { return block(i)->texts().value(0); }
};

int pixelSize(const ChatText* text) { return QFontInfo(text->font()).pixelSize(); }

} // namespace

// A 14 paragraph is 14 pixels at z = 1 and 21 at 1.5; a level-1 heading 22
// and 33; the quote bar stays 3 wide; headings 4 to 6 look alike.
TEST(ChatMarkdown, SizesFollowTheScale) {
    for (const double z : {1.0, 1.5}) {
        Host host(z);
        host.markdown->setText("Para\n\n# One\n\n#### Four\n\n###### Six\n\n> quoted");
        ASSERT_EQ(host.markdown->blockCount(), 5);
        EXPECT_NEAR(pixelSize(host.text(0)), 14 * z, 1) << z;
        EXPECT_NEAR(pixelSize(host.text(1)), 22 * z, 1) << z;
        EXPECT_EQ(host.text(1)->font().weight(), QFont::Bold);
        EXPECT_EQ(host.text(2)->font(), host.text(3)->font());
        EXPECT_EQ(host.text(2)->font().weight(), QFont::DemiBold);
        EXPECT_TRUE(host.text(1)->isHeading());
        // The quote's text starts after the fixed bar and 10 × z of space.
        host.window.show();
        ASSERT_TRUE(test::waitFor([&] { return host.text(4)->width() > 0; }));
        EXPECT_EQ(host.text(4)->x(), 3 + qRound(10 * z)) << z;
    }
    // A change of scale reaches views already shown.
    Host host(1.0);
    host.markdown->setText("Para");
    host.context->setScale(1.5);
    EXPECT_NEAR(pixelSize(host.text(0)), 21, 1);
}

// The chat's colours follow its pane's scheme, which a pane with a dark
// theme gives its views through the palette even in a light window.
TEST(ChatMarkdown, ADarkPaneInALightWindowDrawsLightText) {
    Host host;
    WindowAppearance::setWindowAppearance(&host.window, false);
    auto* pane = new QWidget(&host.window);
    pane->setPalette(WindowAppearance::palette(true));
    auto* layout = new QVBoxLayout(pane);
    auto* inPane = new ChatMarkdown(pane, &host.links);
    layout->addWidget(inPane);
    inPane->setText("Primary text\n\n```py\nx = 1\n```");
    const ChatText* text = inPane->blockView(0)->texts().value(0);
    ASSERT_TRUE(text);
    EXPECT_TRUE(ChatStyle::isDark(text));
    EXPECT_GT(ChatStyle::primary(text).lightness(), 200);
    host.markdown->setText("Window text");
    EXPECT_LT(ChatStyle::primary(host.text(0)).lightness(), 50);

    // Links take the accent, moved as far as it takes to read at 4.5:1,
    // also on inline code, whether the accent is too dark or too light.
    for (const auto& [dark, accent] : {std::pair{true, QColor(0x14, 0x7c, 0xa3)}, std::pair{true, QColor(Qt::blue)},
                                       std::pair{false, QColor(0x8f, 0xd0, 0xf0)}, std::pair{false, QColor(0x0a, 0x5a, 0x9c)}}) {
        QPalette palette = WindowAppearance::palette(dark);
        palette.setColor(QPalette::Highlight, accent);
        pane->setPalette(palette);
        inPane->setText("[docs](https://example.com) and `code`");
        const ChatText* linked = inPane->blockView(0)->texts().value(0);
        ASSERT_TRUE(linked);
        const QColor window = linked->palette().color(QPalette::Window);
        QColor link, code;
        for (const QTextLayout::FormatRange& range : linked->text().formats) {
            if (range.format.isAnchor())
                link = range.format.foreground().color();
            if (range.format.hasProperty(QTextFormat::BackgroundBrush))
                code = range.format.background().color();
        }
        ASSERT_TRUE(link.isValid() && code.isValid());
        // The code run's translucent background over the pane's.
        const QColor codeBackground = ColorMath::blend(window, QColor(code.rgb()), code.alphaF());
        EXPECT_GE(ColorMath::contrast(link, window), 4.5) << accent.name().toStdString();
        EXPECT_GE(ColorMath::contrast(link, codeBackground), 4.5) << accent.name().toStdString();
        if (ColorMath::contrast(accent, window) >= 4.5 && ColorMath::contrast(accent, codeBackground) >= 4.5) {
            EXPECT_EQ(link, accent);
        }
    }
}

// While a reply streams only the blocks that changed are built again; a code
// card keeps its state.
TEST(ChatMarkdown, StreamingChangesOnlyTheLastBlock) {
    Host host;
    host.markdown->setText("Intro\n\n```sh\nmake\n```\n\nThe end");
    ASSERT_EQ(host.markdown->blockCount(), 3);
    CodeCard* card = host.block(1)->codeCard();
    ASSERT_TRUE(card);
    card->copyButton()->click();
    MarkdownBlockView* first = host.block(0);
    host.markdown->setText("Intro\n\n```sh\nmake\n```\n\nThe end is near");
    EXPECT_EQ(host.markdown->lastChangedCount(), 1);
    EXPECT_EQ(host.block(0), first);
    EXPECT_EQ(host.block(1)->codeCard(), card);
    EXPECT_TRUE(card->isCopied());
    EXPECT_EQ(host.text(2)->text().text, "The end is near");
    // A block of another kind at the same place replaces the view.
    host.markdown->setText("Intro\n\n```sh\nmake\n```\n\n- an item");
    EXPECT_EQ(host.markdown->lastChangedCount(), 1);
    EXPECT_EQ(host.block(2)->block().as<MarkdownBlock::List>()->items.size(), 1);
    host.markdown->setText("");
    EXPECT_EQ(host.markdown->blockCount(), 0);

    // A reply streamed in pieces, then changed near its start: the views
    // hold what a parse of the whole text gives.
    QFile file(QStringLiteral(KESTRO_FIXTURES_DIR "/chat/markdown-reply.md"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString reply = QString::fromUtf8(file.readAll());
    const auto shown = [&] {
        QList<MarkdownBlock> blocks;
        for (int i = 0; i < host.markdown->blockCount(); ++i)
            blocks << host.block(i)->block();
        return blocks;
    };
    for (qsizetype n = 0; n < reply.size(); n += 7)
        host.markdown->setText(reply.left(n));
    host.markdown->setText(reply);
    EXPECT_EQ(shown(), MarkdownParser::blocks(reply));
    const QString changed = QStringLiteral("# Changed\n\n") + reply.mid(reply.indexOf(u'\n') + 1);
    host.markdown->setText(changed);
    EXPECT_EQ(shown(), MarkdownParser::blocks(changed));

    // A long table streamed in pieces of every size goes on from its last
    // row, and shows what the whole text gives: rows of any length, a row
    // growing within its line, then the text after the table.
    QString table = QStringLiteral("Files:\n\n| # | File | Note |\n|---|---|---|\n");
    for (int i = 1; i <= 300; ++i)
        table += i % 17 == 0 ? QStringLiteral("| %1 |\n").arg(i) : QStringLiteral("| %1 | `f%1.cpp` | n |\n").arg(i);
    table += QStringLiteral("\nDone | x\n\n| a |\n|-|\n| b |");
    host.markdown->setText({});
    for (qsizetype n = 0, step = 1; n < table.size(); n += step, step = step % 11 + 1) {
        host.markdown->setText(table.left(n));
        ASSERT_EQ(shown(), MarkdownParser::blocks(table.left(n))) << n;
    }
    host.markdown->setText(table);
    EXPECT_EQ(shown(), MarkdownParser::blocks(table));
    ASSERT_TRUE(host.block(1)->table());
    EXPECT_EQ(host.block(1)->table()->grid()->rowCount(), 301);

    // So does a long list: items of every depth and kind, continuation
    // lines, an item whose bar the next line makes a table's header, then
    // the text after the list.
    QString list = QStringLiteral("Steps:\n\n");
    for (int i = 1; i <= 300; ++i) {
        list += QString(2 * (i % 3), u' ') + (i % 4 == 1 ? QStringLiteral("%1. step %1").arg(i) : QStringLiteral("- [x] `f%1.cpp`").arg(i));
        list += i % 7 == 0 ? QStringLiteral("\n  more of %1\n").arg(i) : QStringLiteral("\n");
        if (i == 150)
            list += QStringLiteral("- a | b\n|-|-|\n| 1 | 2 |\n");
    }
    list += QStringLiteral("Done\n\n- last | x");
    host.markdown->setText({});
    for (qsizetype n = 0, step = 1; n < list.size(); n += step, step = step % 11 + 1) {
        host.markdown->setText(list.left(n));
        ASSERT_EQ(shown(), MarkdownParser::blocks(list.left(n))) << n;
    }
    host.markdown->setText(list);
    EXPECT_EQ(shown(), MarkdownParser::blocks(list));
    ASSERT_EQ(host.block(1)->block().as<MarkdownBlock::List>()->items.size(), 150);
}

// A text too long to parse at once is parsed off the main thread: what was
// shown stays until its parse is ready, texts asked for meanwhile follow in
// order, and a short text shows at once, never replaced by an older parse.
TEST(ChatMarkdown, ALongTextIsParsedAsideAndShownInOrder) {
    Host host;
    const auto shown = [&] {
        QList<MarkdownBlock> blocks;
        for (int i = 0; i < host.markdown->blockCount(); ++i)
            blocks << host.block(i)->block();
        return blocks;
    };
    // A paragraph has no place to resume from: each longer text is parsed whole.
    QString paragraph = QStringLiteral("Intro\n\n");
    while (paragraph.size() <= 4 * ChatMarkdown::kLongestParseHere)
        paragraph += QStringLiteral("A line of a long paragraph `f.cpp` | not a table\n");
    host.markdown->setText(QStringLiteral("# Before"));
    const QList<MarkdownBlock> before = shown();
    host.markdown->setText(paragraph);
    EXPECT_TRUE(host.markdown->isParsing());
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(host.markdown->text(), paragraph);
    // Pieces that come while it is parsed, the last of them the end.
    QString longer = paragraph;
    for (int i = 0; i < 5; ++i) {
        longer += QStringLiteral("more %1\n").arg(i);
        host.markdown->setText(longer);
    }
    ASSERT_TRUE(test::waitFor([&] { return !host.markdown->isParsing(); }, 60000));
    EXPECT_EQ(shown(), MarkdownParser::blocks(longer));

    // A short text while a long one is parsed shows at once and stays.
    host.markdown->setText("# Again\n" + paragraph);
    ASSERT_TRUE(host.markdown->isParsing());
    host.markdown->setText(QStringLiteral("- short"));
    const QList<MarkdownBlock> short_ = MarkdownParser::blocks(u"- short");
    EXPECT_EQ(shown(), short_);
    const QPointer<MarkdownBlockView> shortView = host.block(0);
    ASSERT_TRUE(test::waitFor([&] { return !host.markdown->isParsing(); }, 60000));
    EXPECT_EQ(shown(), short_);
    EXPECT_TRUE(shortView);
    EXPECT_EQ(host.markdown->text(), QStringLiteral("- short"));
}

// A reply of megabytes draws its first stretch and the count of the rest.
TEST(ChatMarkdown, AHugeTextDrawsItsFirstStretchAndCountsTheRest) {
    const QString oneLine(5'000'000, QLatin1Char('w'));
    // The view keeps the whole text and draws what is drawn of it.
    Host host;
    host.markdown->setText(oneLine);
    EXPECT_EQ(host.markdown->text(), oneLine);
    ASSERT_TRUE(test::waitFor([&] { return !host.markdown->isParsing() && host.markdown->blockCount() == 2; }, 60000));
    EXPECT_EQ(host.block(0)->block(), MarkdownParser::blocks(TextClip::drawn(oneLine)).first());
    EXPECT_EQ(host.text(1)->text().text,
              QStringLiteral("\u2026 %1 more characters are not shown here.").arg(oneLine.size() - TextClip::kMostDrawnUnits));
}

// A reply of many paragraphs makes its views a stretch at a time, and a
// text that changes meanwhile (it grows, an early block changes, it
// shrinks) ends as its own parse.
TEST(ChatMarkdown, ManyBlocksAreMadeAStretchAtATime) {
    Host host;
    host.window.show();
    const auto shown = [&] {
        QList<MarkdownBlock> blocks;
        for (int i = 0; i < host.markdown->blockCount(); ++i)
            blocks << host.block(i)->block();
        return blocks;
    };
    // Parsed here, under the longest parse on the main thread.
    QString text;
    for (int i = 0; text.size() < ChatMarkdown::kLongestParseHere - 2000; ++i)
        text += QStringLiteral("Paragraph %1 of a reply with many of them, each about a line long.\n\n").arg(i);
    const qsizetype paragraphs = MarkdownParser::blocks(text).size();
    struct Case {
        const char* name;
        QString next;
    };
    const QList<Case> cases = {
        {"grows", text + QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n\nThe end.")},
        {"an early block changes", QStringLiteral("# Changed\n\n") + text.mid(text.indexOf(u"\n\n") + 2)},
        {"shrinks", text.left(400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.markdown->setText(QStringLiteral("# Before"));
        ASSERT_TRUE(test::waitFor([&] { return !host.markdown->isMakingBlocks(); }, 30000));
        host.markdown->setText(text);
        EXPECT_TRUE(host.markdown->isMakingBlocks());
        EXPECT_GT(host.markdown->blockCount(), 1);
        EXPECT_LT(host.markdown->blockCount(), paragraphs / 2);
        QCoreApplication::processEvents();
        host.markdown->setText(c.next);
        ASSERT_TRUE(test::waitFor([&] { return !host.markdown->isMakingBlocks() && !host.markdown->isParsing(); }, 30000));
        EXPECT_EQ(shown(), MarkdownParser::blocks(c.next));
    }
}

// A text of thousands of lines lays out a stretch at a time and comes to
// the height of all its lines, wrapped or not, with nothing asking but the
// layout that holds it.
TEST(ChatText, ALongTextComesToItsWholeHeight) {
    QString lines;
    for (int i = 0; i < 6000; ++i)
        lines += QStringLiteral("line %1 of a long text that wraps where the column is narrow\n").arg(i);
    lines += QStringLiteral("the last line");
    for (const bool wraps : {true, false}) {
        SCOPED_TRACE(wraps ? "wrapped" : "unwrapped");
        QScrollArea area;
        area.setWidgetResizable(true);
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        auto* text = new ChatText(column);
        text->setWrapping(wraps);
        text->setText(StyledText{lines, {}});
        layout->addWidget(text);
        layout->addStretch(1);
        area.setWidget(column);
        area.resize(320, 400);
        area.show();
        ASSERT_TRUE(test::waitFor([&] { return text->width() > 0; }));
        // The same text laid out whole at once, at the same width.
        ChatText whole;
        whole.setWrapping(wraps);
        whole.setText(StyledText{lines, {}});
        const auto expected = [&] {
            whole.resize(text->width(), 100);
            return int(std::ceil(whole.characterRect(int(lines.size()) - 1).bottom()));
        };
        EXPECT_TRUE(test::waitFor([&] { return text->height() == expected(); }, 30000))
            << text->height() << " " << expected();
    }
}

TEST(ChatMarkdown, ListsIndentAndMark) {
    Host host;
    host.markdown->setText("- top\n  - nested\n    - deeper\n\n1) one\n10) ten\n\n- [x] done\n- [ ] open");
    host.window.show();
    ASSERT_EQ(host.markdown->blockCount(), 3);
    MarkdownList* bullets = host.block(0)->list();
    ASSERT_TRUE(bullets);
    ASSERT_EQ(bullets->count(), 3);
    ASSERT_TRUE(test::waitFor([&] { return bullets->width() > 0; }));
    // Each level is 18 further in (the marker column is 12 wide at least,
    // 7 from the text); rows 5 apart.
    EXPECT_EQ(bullets->textLeft(0), 12 + 7);
    EXPECT_EQ(bullets->textLeft(0) + 18, bullets->textLeft(1));
    EXPECT_EQ(bullets->textLeft(1) + 18, bullets->textLeft(2));
    EXPECT_EQ(bullets->itemRect(0).bottom() + 1 + 5, bullets->itemRect(1).top());
    EXPECT_EQ(bullets->itemText(1).text, "nested");
    EXPECT_EQ(host.block(1)->block().as<MarkdownBlock::List>()->items[1].marker, "10.");
    EXPECT_EQ(host.block(2)->list()->plainText(0), "done");
    EXPECT_TRUE(host.block(0)->texts().isEmpty());
}

// A list of thousands of items, each a few lines, is one widget: the first
// items are measured at once, the rest on a worker; only the items in view
// are laid out; its text selects across items, copies, and its links open;
// a screen reader sees a list of items.
TEST(ChatMarkdown, ALargeListIsOneWidgetThatDrawsWhatIsInView) {
    Host host(1.0, QDir::tempPath());
    QString text;
    for (int i = 0; i < 5000; ++i)
        text += QString("  ").repeated(i % 3) + (i % 2 ? QStringLiteral("%1. ").arg(i % 1000) : QStringLiteral("- ")) +
                QStringLiteral("Item %1 says [more](https://example.com/%1) about ").arg(i) +
                QStringLiteral("the things it holds ").repeated(1 + i % 9) + "\n";
    host.markdown->setText(text);
    host.window.show();
    ASSERT_TRUE(test::waitFor([&] { return host.markdown->blockCount() == 1; }, 60000));
    MarkdownList* list = host.block(0)->list();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 5000);
    EXPECT_EQ(list->findChildren<QWidget*>().size(), 0);
    ASSERT_TRUE(test::waitFor([&] { return list->measuredItems() == 5000; }, 60000));
    // Its height is that of its rows; longer items wrap to more lines.
    const QRect last = list->itemRect(4999);
    EXPECT_EQ(last.bottom() + 1, list->heightForWidth(list->width()));
    EXPECT_GT(list->itemRect(8).height(), list->itemRect(0).height());
    EXPECT_EQ(list->itemRect(1).top(), list->itemRect(0).bottom() + 1 + 5);
    // Painting lays out only what is in view.
    list->repaint();
    EXPECT_GT(list->lastPaintedItems(), 0);
    EXPECT_LT(list->lastPaintedItems(), 100);
    // Nesting and numbers.
    EXPECT_EQ(list->textLeft(4), list->textLeft(0) + 18);
    EXPECT_EQ(list->textLeft(2), list->textLeft(0) + 36);
    EXPECT_EQ(list->item(3).marker, "3.");

    // A selection across items copies their texts, a line each.
    list->setSelection({1, 5}, {3, 4});
    EXPECT_EQ(list->selectedText(), list->plainText(1).mid(5) + "\n" + list->plainText(2) + "\nItem");
    list->setFocus();
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), list->selectedText());
    // A drag selects from one item into the next.
    const QPoint from = list->characterRect(0, 0).center().toPoint();
    const QPoint to = list->characterRect(1, 4).center().toPoint();
    QTest::mousePress(list, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, list->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &move);
    QTest::mouseRelease(list, Qt::LeftButton, {}, to);
    EXPECT_EQ(list->selectedText(), list->plainText(0) + "\nItem");
    // A click on a link opens it.
    const int link = list->plainText(2).indexOf("more");
    const QPoint on = list->characterRect(2, link + 1).center().toPoint();
    QTest::mouseClick(list, Qt::LeftButton, {}, on);
    EXPECT_EQ(host.opened, QList<QUrl>{QUrl("https://example.com/2")});

    // A screen reader reads a list of items, each with its text.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(access);
    EXPECT_EQ(access->role(), QAccessible::List);
    EXPECT_EQ(access->childCount(), 5000);
    QAccessibleInterface* item = access->child(4321);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->role(), QAccessible::ListItem);
    EXPECT_EQ(item->text(QAccessible::Name), list->plainText(4321));
    EXPECT_EQ(access->indexOfChild(item), 4321);
    ASSERT_TRUE(item->textInterface());
    item->textInterface()->setSelection(0, 0, 4);
    EXPECT_EQ(list->selectedText(), "Item");
    // A task item is read as checked or not.
    host.markdown->setText("- [x] done\n- [ ] open");
    MarkdownList* tasks = host.block(0)->list();
    QAccessibleInterface* tasksAccess = QAccessible::queryAccessibleInterface(tasks);
    EXPECT_TRUE(tasksAccess->child(0)->state().checked);
    EXPECT_TRUE(tasksAccess->child(1)->state().checkable);
    EXPECT_FALSE(tasksAccess->child(1)->state().checked);
}

TEST(ChatMarkdown, RaggedWideTablesScrollSideways) {
    Host host;
    host.window.resize(300, 400);
    QString wide = "| a | **b** | c |\n|---|---|---|\n| 1 |\n| 1 | 2 | 3 | 4 |\n| " + QString(200, 'w') + " | x |";
    host.markdown->setText(wide);
    host.window.show();
    MarkdownTable* table = host.block(0)->table();
    ASSERT_TRUE(table);
    MarkdownTableGrid* grid = table->grid();
    EXPECT_EQ(table->columnCount(), 4);
    EXPECT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(grid->cellText(0, 1)->text, "b");
    EXPECT_EQ(grid->cellCount(1), 1);
    EXPECT_FALSE(grid->cellText(1, 1));
    EXPECT_EQ(grid->cellText(2, 3)->text, "4");
    // The column is as wide as its widest cell, and the table scrolls
    // sideways without a visible bar.
    EXPECT_GE(grid->columnWidth(0), QFontMetrics(ChatStyle::font(13, 1)).horizontalAdvance(QString(200, 'w')) - 2);
    EXPECT_EQ(grid->cellRect(0, 1).left(), grid->columnWidth(0) + 16);
    ASSERT_TRUE(test::waitFor([&] { return table->scroll()->horizontalScrollBar()->maximum() > 0; }));
    EXPECT_FALSE(table->scroll()->horizontalScrollBar()->isVisible());
    // A row more, streamed in: the rows already there keep their widths.
    const int measured = grid->measuredRows();
    host.markdown->setText(wide + "\n| 5 |");
    EXPECT_EQ(host.block(0)->table()->grid(), grid);
    EXPECT_EQ(grid->cellText(4, 0)->text, "5");
    EXPECT_EQ(grid->measuredRows(), measured + 1);
    // The header in semibold, one row of body text below the divider.
    EXPECT_EQ(grid->cellRect(1, 0).top() - grid->cellRect(0, 0).bottom() - 1, 6 + 1 + 6);
}

// A table of thousands of rows is one widget: it knows where every row lies
// without laying it out, measures a few rows at once and the rest on a
// worker, and lays out and paints only the cells in view.
TEST(ChatMarkdown, ALargeTableIsOneWidgetThatDrawsWhatIsInView) {
    Host host;
    host.window.resize(600, 500);
    QString text = "| n | name | note |\n|---|---|---|\n";
    const int rows = 2000;
    for (int i = 1; i <= rows; ++i)
        text += QStringLiteral("| %1 | row %1 | %2 |\n").arg(i).arg(i == 1777 ? QString(300, 'x') : "short `code`");
    host.markdown->setText(text);
    ASSERT_TRUE(test::waitFor([&] { return host.markdown->blockCount() == 1; }, 60000));
    MarkdownTable* table = host.block(0)->table();
    ASSERT_TRUE(table);
    MarkdownTableGrid* grid = table->grid();
    EXPECT_EQ(grid->rowCount(), rows + 1);
    // No widget per cell, and only the first rows measured before the event
    // loop runs.
    EXPECT_TRUE(table->findChildren<ChatText*>().isEmpty());
    EXPECT_LT(table->findChildren<QWidget*>().size(), 10);
    EXPECT_LT(grid->measuredRows(), rows + 1);
    // Its height is known at once; the long cell's width arrives.
    EXPECT_EQ(grid->sizeHint().height(), grid->cellRect(rows, 0).bottom() + 1 + 4);
    ASSERT_TRUE(test::waitFor([&] { return grid->measuredRows() == rows + 1; }, 60000));
    EXPECT_GE(grid->columnWidth(2), QFontMetrics(ChatStyle::font(13, 1)).horizontalAdvance(QString(300, 'x')) - 2);
    host.window.show();
    ASSERT_TRUE(test::waitExposed(&host.window));
    ASSERT_TRUE(test::waitFor([&] { return grid->lastPaintedCells() > 0; }));
    // The window shows about 20 rows of 3 cells.
    const int inView = (500 / grid->cellRect(1, 0).height() + 2) * 3;
    EXPECT_LE(grid->lastPaintedCells(), inView);
    // Screen readers see a table of every cell, made when asked for.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(grid);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Table);
    QAccessibleTableInterface* cells = accessible->tableInterface();
    ASSERT_TRUE(cells);
    EXPECT_EQ(cells->rowCount(), rows + 1);
    EXPECT_EQ(cells->columnCount(), 3);
    EXPECT_EQ(accessible->childCount(), (rows + 1) * 3);
    QAccessibleInterface* header = cells->cellAt(0, 1);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(header->text(QAccessible::Name), "name");
    QAccessibleInterface* last = cells->cellAt(rows, 2);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->role(), QAccessible::Cell);
    EXPECT_EQ(last->text(QAccessible::Name), "short code");
    EXPECT_EQ(last->tableCellInterface()->columnHeaderCells().value(0), cells->cellAt(0, 2));
    EXPECT_EQ(cells->cellAt(0, 2)->text(QAccessible::Name), "note");
    EXPECT_EQ(accessible->indexOfChild(last), rows * 3 + 2);
    EXPECT_TRUE(last->textInterface());
    EXPECT_TRUE(last->state().selectableText);
    // Selecting through the accessible text selects in the table.
    last->textInterface()->setSelection(0, 0, 5);
    EXPECT_EQ(grid->selectedText(), "short");
}

// A drag across cells selects from one place to another in reading order;
// Ctrl+C copies it with tabs between cells and line feeds between rows; a
// double click selects a word; a click on a file link in a cell opens it.
TEST(ChatMarkdown, TableTextSelectsAcrossCellsAndLinks) {
    test::TempHome home;
    const QString file = home.write("proj/src/main.cpp", "int main() {}\n");
    Host host(1.0, home.file("proj"));
    host.markdown->setText("| File | What |\n|---|---|\n| `src/main.cpp` | the entry |\n| two words | *more* |");
    host.window.show();
    ASSERT_TRUE(test::waitExposed(&host.window));
    MarkdownTableGrid* grid = host.block(0)->table()->grid();
    // From "entry" in row 1 to the end of "two" in row 2.
    const QPoint from = grid->characterRect(1, 1, 4).center().toPoint();
    const QPoint to = grid->characterRect(2, 0, 2).center().toPoint() + QPoint(3, 0);
    QTest::mousePress(grid, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, grid->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid, &move);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, to);
    EXPECT_EQ(grid->selectedText(), "entry\ntwo");
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "entry\ntwo");
    grid->selectAll();
    EXPECT_EQ(grid->selectedText(), "File\tWhat\nsrc/main.cpp\tthe entry\ntwo words\tmore");
    QTest::mouseDClick(grid, Qt::LeftButton, {}, grid->characterRect(2, 0, 5).center().toPoint());
    EXPECT_EQ(grid->selectedText(), "words");

    ASSERT_TRUE(test::waitFor([&] { return !grid->linkAt(grid->characterRect(1, 0, 2).center()).isEmpty(); }, 30000));
    EXPECT_EQ(grid->linkAt(grid->characterRect(1, 0, 2).center()), QUrl::fromLocalFile(file));
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->characterRect(1, 0, 2).center().toPoint());
    ASSERT_EQ(host.opened.size(), 1);
    EXPECT_EQ(host.opened[0], QUrl::fromLocalFile(file));
}

// Inline code naming a project file links to it once the file check
// answers; a click on it hands the link to the chat's handler.
TEST(ChatMarkdown, InlineCodeLinksToProjectFiles) {
    test::TempHome home;
    const QString file = home.write("proj/src/main.cpp", "int main() {}\n");
    Host host(1.0, home.file("proj"));
    host.markdown->setText("See `src/main.cpp:3` and `make all`.");
    host.window.show();
    ChatText* text = host.text(0);
    ASSERT_TRUE(test::waitFor([&] {
        for (const QTextLayout::FormatRange& r : text->text().formats)
            if (r.format.isAnchor())
                return true;
        return false;
    }, 30000));
    const QTextLayout::FormatRange link = [&] {
        for (const QTextLayout::FormatRange& r : text->text().formats)
            if (r.format.isAnchor())
                return r;
        return QTextLayout::FormatRange{};
    }();
    EXPECT_EQ(text->text().text.mid(link.start, link.length), "src/main.cpp:3");
    EXPECT_EQ(QUrl(link.format.anchorHref()), QUrl::fromLocalFile(file));
    const QPoint at = text->characterRect(link.start + 2).center().toPoint();
    QTest::mouseClick(text, Qt::LeftButton, {}, at);
    ASSERT_EQ(host.opened.size(), 1);
    EXPECT_EQ(host.opened[0], QUrl::fromLocalFile(file));

    // Without a folder no inline code links.
    Host none;
    none.markdown->setText("See `" + file + "`.");
    for (const QTextLayout::FormatRange& r : none.text(0)->text().formats)
        EXPECT_FALSE(r.format.isAnchor());
}

// A drag over part of a paragraph selects it, and Ctrl+C copies it.
TEST(ChatMarkdown, DragSelectsAndCtrlCCopies) {
    Host host;
    host.markdown->setText("Select **some** of these words");
    host.window.show();
    ASSERT_TRUE(test::waitExposed(&host.window));
    ChatText* text = host.text(0);
    ASSERT_EQ(text->text().text, "Select some of these words");
    const QPoint from = text->characterRect(7).topLeft().toPoint() + QPoint(1, 4);
    const QPoint to = text->characterRect(14).topLeft().toPoint() + QPoint(1, 4);
    QTest::mousePress(text, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, text->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(text, &move);
    QTest::mouseRelease(text, Qt::LeftButton, {}, to);
    EXPECT_EQ(text->selectedText(), "some of");
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "some of");
}

// Every symbol the chat's views draw is one of the registry's own.
// A line of data with no spaces wraps to the width in many lines, the
// view as tall as they are and all of the text selectable.
TEST(ChatMarkdown, ARunWithoutSpacesWrapsAnywhere) {
    ChatText text;
    const QString data = QStringLiteral("data: ") + QString(5000, QLatin1Char('z')) + QStringLiteral(" end");
    text.setText({data, {}});
    text.resize(300, text.heightForWidth(300));
    int lines = 0;
    while (!text.lineRect(lines).isNull())
        ++lines;
    EXPECT_GT(lines, 50);
    EXPECT_GE(text.height(), int(text.lineRect(lines - 1).bottom()));
    text.selectAll();
    EXPECT_EQ(text.selectedText(), data);
}

TEST(ChatSymbols, NoneFallsBackToThePlaceholder) {
    const QStringList chat = {
        // Code cards and task lists.
        "doc.on.doc", "checkmark", "checkmark.circle.fill", "circle",
        // Named for the chat views to come.
        "photo", "exclamationmark.triangle.fill", "chevron.right", "chevron.down", "arrow.down", "stop.fill",
        "xmark", "terminal", "globe",
        // The cards above the composer.
        "hand.raised.fill", "square", "checkmark.square.fill", "antenna.radiowaves.left.and.right",
        "antenna.radiowaves.left.and.right.slash", "exclamationmark.triangle",
        // The composer.
        "paperclip", "at", "speaker.wave.2.fill", "bubble.left.and.bubble.right",
        "bubble.left.and.bubble.right.fill", "mic", "mic.fill", "arrow.up",
    };
    for (const QString& name : chat) {
        EXPECT_TRUE(Symbols::contains(name)) << name.toStdString();
        EXPECT_NE(Symbols::file(name), Symbols::fallbackFile()) << name.toStdString();
    }
}

// Where each kind of link goes; links that could run something open nothing.
TEST(ChatLinks, RouteByScheme) {
    QStringList files, tabs, external;
    ChatLinks::Routes routes;
    routes.openFile = [&](const QString& path) { files << path; };
    routes.openBrowserTab = [&](const QUrl& url) { tabs << url.toString(); };
    routes.openExternally = [&](const QString& target) { external << target; };
    const ChatContext::LinkHandler open = ChatLinks::handler(routes);
    QStringList logged;
    static QStringList* sink = nullptr;
    sink = &logged;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        if (sink)
            *sink << m;
    });
    for (const char* url : {"file:///tmp/a%20b.txt", "HTTPS://Example.com/x", "http://127.0.0.1:8080/",
                            "mailto:me@example.com", "kestro://open?path=/tmp", "notes.desktop",
                            "javascript:alert(1)", "smb://host/share"})
        open(QUrl(QString::fromLatin1(url)));
    qInstallMessageHandler(previous);
    sink = nullptr;
    EXPECT_EQ(files, QStringList({"/tmp/a b.txt"}));
    EXPECT_EQ(tabs, QStringList({"https://example.com/x", "http://127.0.0.1:8080/"}));
    EXPECT_EQ(external, QStringList({"mailto:me@example.com", "kestro://open?path=/tmp"}));
    ASSERT_EQ(logged.size(), 3) << logged.join('\n').toStdString();
    EXPECT_TRUE(logged[0].contains("notes.desktop"));
    EXPECT_TRUE(logged[1].contains("javascript:"));
    EXPECT_TRUE(logged[2].contains("smb://host/share"));
}
