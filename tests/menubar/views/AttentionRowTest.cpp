/*
 * Checks one agent's row and the preview that opens beside it when the pointer rests there. Row
 * tests build a row from an item() and read its name, badge and age or click it. Preview tests
 * either build the preview directly from such an item or drive a row with enter() and leave() and
 * follow the preview from pending to open to gone. The delay runs in real time, so openings are
 * waited for, while closings are read at once.
 */
#include "menubar/views/AttentionPreview.h"
#include "menubar/views/AttentionRow.h"
#include "WaitingAgents.h"
#include "support/WindowWaits.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestro;
using test::WaitingAgents;

namespace {

AttentionItem item(const QString& project, const QString& message) {
    AttentionItem i;
    i.id = test::pane(1);
    i.project = project;
    i.message = message;
    // Five seconds past three hours, so the age reads "3h" and stays there for the length of a
    // test.
    i.since = QDateTime::currentDateTimeUtc().addSecs(-3 * 3600 - 5);
    i.kind = QStringLiteral("Question");
    return i;
}

// Delivered straight to the widget and handled before the call returns, wherever the real pointer
// is.
void enter(QWidget* w) {
    QEnterEvent e(QPointF(5, 5), w->mapTo(w->window(), QPointF(5, 5)), w->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(w, &e);
}
void leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(AttentionRow, CountBadgeOrWaitingTime) {
    struct Case {
        int count;
        bool badge;
        const char* trailing;
    };
    // A count of 0 is treated like 1: a badge needs at least two agents, and without one the row
    // shows the age.
    const Case cases[] = {{1, false, "3h"}, {2, true, "2"}, {0, false, "3h"}, {12, true, "12"}};
    WaitingAgents w;
    for (const Case& c : cases) {
        AttentionRow row(item("/work/a", "Go on?"), false, c.count, {});
        EXPECT_EQ(row.showsCount(), c.badge) << c.count;
        EXPECT_EQ(row.trailingText(), QString::fromLatin1(c.trailing)) << c.count;
        // Only the waiting time is drawn again as time passes.
        EXPECT_EQ(row.isAgeTicking(), !c.badge) << c.count;
    }
}

TEST(AttentionRow, SaysWhoAsks) {
    WaitingAgents w;
    WaitingAgents::name("/work/billing", "  Billing ");
    WaitingAgents::name("/work/blank", "  ");
    struct Case {
        const char* project;
        bool here;
        const char* sender;
    };
    // Being here wins over a name given to the project. Otherwise the trimmed name counts, and if
    // that is blank or was not given, the last part of the path: "/work/blank" gives "blank".
    const Case cases[] = {
        {"/work/billing", true, "Claude"},
        {"/work/billing", false, "Billing"},
        {"/work/blank", false, "blank"},
        {"/work/unnamed", false, "unnamed"},
    };
    for (const Case& c : cases) {
        const AttentionItem i = item(c.project, "Which branch?");
        AttentionRow row(i, c.here, 1, {});
        const QString sender = QString::fromLatin1(c.sender);
        EXPECT_EQ(row.senderName(), sender) << c.project;
        EXPECT_EQ(row.accessibleName(), sender + " asks: Which branch?") << c.project;
        AttentionPreview preview(i, row.senderName(), &row);
        EXPECT_EQ(preview.sender(), sender);
    }
}

TEST(AttentionRow, ClickRunsTheActionAndNothingElse) {
    WaitingAgents w;
    int runs = 0;
    AttentionRow row(item("/work/a", "Go on?"), false, 1, [&runs] { ++runs; });
    // The row is never laid out or shown, so it is sized by hand for the click at (150, 15) to
    // land inside it.
    row.resize(200, AttentionRow::kHeight);
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(150, 15));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(row.count(), 1);
}

TEST(AttentionPreview, ShowsTheWholeRequest) {
    WaitingAgents w;
    QStringList fourteen;
    for (int i = 1; i <= 14; ++i)
        fourteen << QStringLiteral("line %1").arg(i);
    struct Case {
        const char* what;
        const char* kind;
        QStringList options;
        std::optional<QString> detail;
        int choices;
        bool fixedPitch;
        qsizetype detailLines;
    };
    // Permission details are set in the fixed font, question details are not. Fourteen lines
    // exceed the limit and are cut to kDetailLines.
    const Case cases[] = {
        {"question without choices", "Question", {}, std::nullopt, 0, false, 0},
        {"question with choices", "Question", {"Main", "Feature"}, QStringLiteral("Pick one"), 2, false, 1},
        {"permission", "Permission", {}, QStringLiteral("rm -rf build"), 0, true, 1},
        {"long detail", "Permission", {}, fourteen.join('\n'), 0, true, AttentionPreview::kDetailLines},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AttentionItem i = item("/work/a", "Which branch should I use?");
        i.kind = QString::fromLatin1(c.kind);
        i.options = c.options;
        i.detail = c.detail;
        AttentionPreview preview(i, "a", nullptr);
        EXPECT_EQ(static_cast<QWidget*>(preview.kindBadge())->accessibleName(), i.kind.toUpper());
        // Asserted, not just expected, because the loop below indexes by the expected count.
        ASSERT_EQ(preview.choices().size(), c.choices);
        for (int n = 0; n < c.choices; ++n)
            EXPECT_EQ(preview.choices().at(n)->text(), c.options.at(n));
        // An item without a detail gets a null detail(). Asserted because the pointer is used
        // below.
        ASSERT_EQ(preview.detail() != nullptr, c.detail.has_value());
        if (!c.detail)
            continue;
        const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        EXPECT_EQ(preview.detail()->font().family() == fixed.family(), c.fixedPitch);
        const QStringList lines = preview.detailLines();
        EXPECT_EQ(lines.size(), c.detailLines);
        if (c.detailLines == AttentionPreview::kDetailLines) {
            // Numbering starts at 1, so the tenth line is the last one kept; startsWith allows for
            // text after it where the rest was cut.
            EXPECT_TRUE(lines.last().startsWith("line 10")) << lines.last().toStdString();
        }
    }
}

TEST(AttentionPreview, OpensAfterTheDelayAndClosesOnLeaving) {
    WaitingAgents w;
    QWidget window;
    auto* row = new AttentionRow(item("/work/a", "Go on?"), false, 1, {}, &window);
    // The row ends at x 230 in a window 300 wide, which leaves (280, 50) free for the press
    // elsewhere.
    row->setGeometry(10, 10, 220, AttentionRow::kHeight);
    window.resize(300, 60);
    window.show();
    ASSERT_TRUE(test::waitExposed(&window));

    // Leaving before the delay runs out opens nothing.
    enter(row);
    EXPECT_TRUE(row->isPreviewPending());
    EXPECT_EQ(row->preview(), nullptr);
    leave(row);
    EXPECT_FALSE(row->isPreviewPending());
    EXPECT_EQ(row->preview(), nullptr);

    // Resting on it opens the preview, which takes no focus.
    enter(row);
    ASSERT_TRUE(test::waitFor([&] { return row->preview() && row->preview()->isVisible(); }, 10000));
    EXPECT_FALSE(row->isPreviewPending());
    EXPECT_TRUE(row->preview()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(row->preview()->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    // It hangs beside the row's trailing edge.
    EXPECT_GE(row->preview()->geometry().left(), row->mapToGlobal(QPoint(row->width(), 0)).x());

    leave(row);
    EXPECT_EQ(row->preview(), nullptr);
    // Coming back waits the whole delay again.
    enter(row);
    EXPECT_EQ(row->preview(), nullptr);
    EXPECT_TRUE(row->isPreviewPending());
    ASSERT_TRUE(test::waitFor([&] { return row->preview() != nullptr; }, 10000));

    // Escape dismisses it; it stays away while the pointer stays.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent to the window and not to the row: the preview takes no focus, so the key has to close
    // it from there.
    QApplication::sendEvent(&window, &escape);
    EXPECT_EQ(row->preview(), nullptr);
    EXPECT_TRUE(row->isHovering());
    EXPECT_FALSE(row->isPreviewPending());

    // So does a press elsewhere.
    leave(row);
    // After Escape the row still counts as hovered, so the pointer has to leave and enter again to
    // start the delay.
    enter(row);
    ASSERT_TRUE(test::waitFor([&] { return row->preview() != nullptr; }, 10000));
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(280, 50));
    EXPECT_EQ(row->preview(), nullptr);
    // Lets the button go again so that no press is left open at the end.
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(280, 50));
}

TEST(AttentionPreview, ReducedMotionKeepsTheDelay) {
    WaitingAgents w;
    test::ReducedMotion reduced;
    QWidget window;
    auto* row = new AttentionRow(item("/work/a", "Go on?"), false, 1, {}, &window);
    row->setGeometry(0, 0, 220, AttentionRow::kHeight);
    window.show();
    // Reduced motion takes away movement, not waiting: right after entering, the preview is
    // pending rather than open.
    enter(row);
    EXPECT_TRUE(row->isHovering());
    EXPECT_TRUE(row->isPreviewPending());
    EXPECT_EQ(row->preview(), nullptr);
}

TEST(AttentionRow, AgentTextsArePlain) {
    WaitingAgents w;
    // QLabel guesses the format by default and would render tags like these, hence the checks for
    // PlainText. The project is given no name here, so its folder name, A&B, stands as the sender.
    const QString message = QStringLiteral("<b>x</b> &y");
    AttentionItem i = item("/work/A&B", message);
    i.detail = QStringLiteral("<i>detail</i>");
    i.options = QStringList{QStringLiteral("<u>one</u>")};
    AttentionRow row(i, false, 1, {});
    EXPECT_EQ(row.accessibleName(), "A&B asks: " + message);
    AttentionPreview preview(i, row.senderName(), &row);
    EXPECT_EQ(preview.message()->text(), message);
    EXPECT_EQ(preview.message()->textFormat(), Qt::PlainText);
    EXPECT_EQ(preview.choices().at(0)->textFormat(), Qt::PlainText);
    EXPECT_EQ(preview.detailLines(), QStringList{"<i>detail</i>"});
    auto* sender = preview.findChild<QLabel*>("attentionSender");
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(sender->text(), "A&B");
    EXPECT_EQ(sender->textFormat(), Qt::PlainText);
}
