#include "chat/views/ChatContext.h"
#include "chat/views/TranscriptList.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"
#include "support/WindowWaits.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// Synthetic rows: a widget of a height the test sets per key, and a flag
// that stands for what a person opened in a row.
class SizedRow : public QWidget {
public:
    SizedRow(int height, QWidget* parent) : QWidget(parent), m_height(height) {}
    QSize sizeHint() const override { return QSize(100, m_height); }
    void setHeight(int height) {
        m_height = height;
        updateGeometry();
    }
    bool open = false;

private:
    int m_height;
};

struct ListHost {
    explicit ListHost(int rows, const TranscriptList::Timers& timers = {}) {
        for (int i = 0; i < rows; ++i)
            heights.insert(key(i), 40 + (i * 37) % 160);
        list = new TranscriptList(
            TranscriptList::Delegate{
                [this](const QString& k, QWidget* parent) {
                    if (buildDelayMs > 0)
                        QThread::msleep(buildDelayMs);
                    auto* row = new SizedRow(heights.value(k, 50), parent);
                    row->open = opened.contains(k);
                    return row;
                },
                [this](const QString& k, QWidget* row) { static_cast<SizedRow*>(row)->setHeight(heights.value(k, 50)); },
                [this](const QString& k, QWidget* row) {
                    if (static_cast<SizedRow*>(row)->open)
                        opened.insert(k);
                    else
                        opened.remove(k);
                }},
            &window, timers);
        ChatContext::install(&window);
        QList<TranscriptList::Row> all;
        for (int i = 0; i < rows; ++i)
            all.append({key(i)});
        list->setRows(all);
        window.resize(500, 600);
        list->setGeometry(0, 0, 500, 600);
        window.show();
        EXPECT_TRUE(test::waitExposed(&window));
        list->flushLayout();
    }
    static QString key(int i) { return QStringLiteral("row-%1").arg(i); }
    QScrollBar* bar() const { return list->verticalScrollBar(); }
    void scrollTo(int value) {
        bar()->setValue(value);
        list->flushLayout();
    }
    // The first row in view and where it stands in the viewport.
    std::pair<QString, int> firstInView() const {
        for (int i = 0; i < list->rowCount(); ++i) {
            const QString k = list->keyAt(i);
            if (QWidget* row = list->rowWidget(k); row && row->geometry().bottom() >= 0)
                return {k, row->y()};
        }
        return {};
    }

    QWidget window;
    TranscriptList* list;
    // The keys of the rows that lie in view, built or not.
    QStringList inView() const {
        const int top = bar()->value();
        QStringList keys;
        for (int i = 0; i < list->rowCount(); ++i)
            if (const QRect r = list->rowRect(list->keyAt(i)); r.bottom() >= top && r.top() < top + list->viewport()->height())
                keys.append(list->keyAt(i));
        return keys;
    }

    QHash<QString, int> heights;
    QSet<QString> opened;
    // How long building a row takes (a markdown reply can take milliseconds).
    int buildDelayMs = 0;
};

// Counts the paints a widget gets.
struct ViewportPaints : QObject {
    explicit ViewportPaints(QWidget* viewport) { viewport->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint;
        return false;
    }
    int count = 0;
};

} // namespace

TEST(TranscriptList, BuildsOnlyTheRowsNearTheViewport) {
    ListHost host(10000);
    TranscriptList* list = host.list;
    // It opens on the newest row.
    EXPECT_EQ(host.bar()->value(), host.bar()->maximum());
    EXPECT_TRUE(list->rowWidget(ListHost::key(9999)));
    EXPECT_TRUE(list->isAtBottom());
    // Three and a half screens of the shortest rows (built within one
    // screen of the view, kept a quarter screen farther), and a row at each
    // end.
    const int bound = 7 * 600 / 2 / 40 + 2;
    int most = 0;
    for (int value = host.bar()->maximum(); value > 0; value -= 450) {
        host.scrollTo(value);
        most = std::max(most, list->liveRowCount());
        // What is in view is built and placed.
        const auto [first, y] = host.firstInView();
        ASSERT_FALSE(first.isEmpty()) << value;
        EXPECT_LE(y, 18); // at most the spacing between rows
    }
    host.scrollTo(0);
    EXPECT_TRUE(list->rowWidget(ListHost::key(0)));
    EXPECT_EQ(list->rowWidget(ListHost::key(0))->y(), 16);
    EXPECT_LE(most, bound);
    EXPECT_GT(most, 0);
}

TEST(TranscriptList, ReportsTheBottomOnlyWhenItChanges) {
    ListHost host(200);
    QSignalSpy spy(host.list, &TranscriptList::atBottomChanged);
    const int bottom = host.bar()->maximum();
    host.scrollTo(bottom - 20); // within 48 pixels: still at the bottom
    EXPECT_EQ(spy.count(), 0);
    host.scrollTo(bottom - 300);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0), (QVariantList{true, false}));
    host.scrollTo(bottom - 900);
    EXPECT_EQ(spy.count(), 1);
    host.scrollTo(host.bar()->maximum());
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1), (QVariantList{false, true}));
}

TEST(TranscriptList, UserScrollsCountUntilTheySettle) {
    test::ManualClock clock;
    ListHost host(200, clock.timers());
    TranscriptList* list = host.list;
    QSignalSpy phases(list, &TranscriptList::userScrollingChanged);
    // The program's scrolls never count.
    host.scrollTo(100);
    list->scrollToBottom(true);
    ASSERT_TRUE(test::waitFor([&] { return host.bar()->value() == host.bar()->maximum(); }, 10000));
    EXPECT_EQ(phases.count(), 0);

    // A wheel: busy at once, idle again 150 ms later.
    const QPoint at(200, 300);
    QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &wheel);
    EXPECT_TRUE(list->isUserScrolling());
    EXPECT_LT(host.bar()->value(), host.bar()->maximum());
    const std::chrono::milliseconds settle(TranscriptList::kScrollSettleMs);
    clock.advance(settle - std::chrono::milliseconds(1));
    EXPECT_TRUE(list->isUserScrolling());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(list->isUserScrolling());
    EXPECT_EQ(phases.count(), 2);

    // A held scroll bar counts for as long as it is held, and settles as a
    // wheel does once let go.
    host.bar()->setSliderDown(true);
    EXPECT_TRUE(list->isUserScrolling());
    clock.advance(settle * 10);
    EXPECT_TRUE(list->isUserScrolling());
    host.bar()->setSliderDown(false);
    clock.advance(settle - std::chrono::milliseconds(1));
    EXPECT_TRUE(list->isUserScrolling());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(list->isUserScrolling());
    EXPECT_EQ(phases.count(), 4);

    // The scroll keys, with the focus on the list.
    list->setFocus();
    const int before = host.bar()->value();
    QTest::keyClick(list, Qt::Key_PageUp);
    EXPECT_TRUE(list->isUserScrolling());
    EXPECT_EQ(host.bar()->value(), before - list->viewport()->height());
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(host.bar()->value(), 0);
    QTest::keyClick(list, Qt::Key_End);
    list->flushLayout();
    EXPECT_EQ(host.bar()->value(), host.bar()->maximum());
}

TEST(TranscriptList, KeepsTheBottomOrTheRowsInView) {
    ListHost host(300);
    TranscriptList* list = host.list;
    const QString last = ListHost::key(299);

    // Growth at the bottom keeps the bottom in view.
    host.heights[last] = 900;
    list->touch(last);
    list->flushLayout();
    EXPECT_EQ(host.bar()->value(), host.bar()->maximum());
    EXPECT_EQ(list->rowWidget(last)->geometry().bottom() + 1 + 20, list->viewport()->height());

    // Away from the bottom, rows above the view change: what is read stays.
    host.scrollTo(host.bar()->maximum() / 2);
    const auto [reading, y] = host.firstInView();
    const int above = list->indexOf(reading) - 1;
    ASSERT_TRUE(list->rowWidget(ListHost::key(above)));
    host.heights[ListHost::key(above)] += 250;
    list->touch(ListHost::key(above));
    list->flushLayout();
    EXPECT_EQ(host.firstInView(), std::pair(reading, y));

    QList<TranscriptList::Row> earlier;
    for (int i = 0; i < 40; ++i)
        earlier.append({QStringLiteral("earlier-%1").arg(i)});
    list->insertRows(0, earlier);
    list->flushLayout();
    EXPECT_EQ(host.firstInView(), std::pair(reading, y));

    list->removeRows(list->indexOf(reading) - 3, 2);
    list->flushLayout();
    EXPECT_EQ(host.firstInView(), std::pair(reading, y));
    EXPECT_FALSE(list->isAtBottom());

    // A row that changes out of view is measured again once it comes back.
    host.heights[last] = 120;
    list->touch(last);
    list->scrollToBottom();
    EXPECT_EQ(list->rowWidget(last)->height(), 120);
}

TEST(TranscriptList, AnOpenedRowStaysOpenOutOfViewAndBack) {
    ListHost host(500);
    TranscriptList* list = host.list;
    const QString key = ListHost::key(498);
    auto* row = static_cast<SizedRow*>(list->rowWidget(key));
    ASSERT_TRUE(row);
    row->open = true;
    host.scrollTo(0);
    EXPECT_FALSE(list->rowWidget(key));
    list->scrollToBottom();
    auto* again = static_cast<SizedRow*>(list->rowWidget(key));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->open);
}

// A row beyond the screen around the view that rows are built in stays
// until it is a quarter screen farther: going back shows the same widget.
TEST(TranscriptList, KeepsARowJustOutOfReachAndDropsItFarther) {
    ListHost host(500);
    TranscriptList* list = host.list;
    const QString key = ListHost::key(499);
    QWidget* row = list->rowWidget(key);
    ASSERT_TRUE(row);
    const auto away = [&] { return list->rowRect(key).top() - host.bar()->value(); };

    host.scrollTo(list->rowRect(key).top() - 1300);
    ASSERT_GT(away(), 2 * 600) << "out of the built range";
    ASSERT_LE(away(), 2 * 600 + 600 / 4) << "within the kept one";
    EXPECT_EQ(list->rowWidget(key), row);
    EXPECT_GE(row->y(), list->viewport()->height()) << "placed where it belongs, out of view";
    list->scrollToBottom();
    EXPECT_EQ(list->rowWidget(key), row);

    host.scrollTo(list->rowRect(key).top() - 1500);
    ASSERT_GT(away(), 2 * 600 + 600 / 4);
    EXPECT_FALSE(list->rowWidget(key));
}

// A held slider can take the view anywhere at each move: only the rows in
// view are built then, a frame's worth per layout, the rest in the layouts
// that follow; once it is let go, the rows around the view follow, a
// frame's worth at a time as well.
TEST(TranscriptList, BuildsAFramesWorthOfRowsPerLayout) {
    ListHost host(10000);
    TranscriptList* list = host.list;
    host.bar()->setSliderDown(true);
    host.buildDelayMs = 3;
    host.bar()->setSliderPosition(host.bar()->maximum() / 2);
    const int firstLayout = list->liveRowCount();
    EXPECT_GE(firstLayout, 1);
    const auto viewBuilt = [&] {
        list->flushLayout();
        const QStringList keys = host.inView();
        return std::all_of(keys.begin(), keys.end(), [&](const QString& k) { return list->rowWidget(k) != nullptr; });
    };
    ASSERT_TRUE(test::waitFor(viewBuilt, 30000));
    EXPECT_LT(firstLayout, list->liveRowCount()) << "built over more than one layout";
    EXPECT_EQ(list->liveRowCount(), host.inView().size()) << "nothing beyond the view";

    host.bar()->setSliderDown(false);
    list->flushLayout();
    const int afterRelease = list->liveRowCount();
    // Each layout asks for the next through the event loop until the rows
    // around the view are built.
    ASSERT_TRUE(test::waitFor([&] {
        const int before = list->liveRowCount();
        list->flushLayout();
        QCoreApplication::processEvents();
        return list->liveRowCount() == before;
    }, 30000));
    EXPECT_LT(afterRelease, list->liveRowCount()) << "built over more than one layout";
    EXPECT_GT(list->liveRowCount(), host.inView().size() + 2) << "and the rows around the view";
    EXPECT_TRUE(viewBuilt());
}

// While the slider is held, the layouts that come before the frame is
// painted (those the rows ask for as they show) share its budget; the
// rows still missing follow the paint.
TEST(TranscriptList, WhileDraggingBuildsAFramesWorthPerPaint) {
    ListHost host(10000);
    TranscriptList* list = host.list;
    host.bar()->setSliderDown(true);
    host.buildDelayMs = 3;
    host.bar()->setSliderPosition(host.bar()->maximum() / 2);
    const int built = list->liveRowCount();
    ASSERT_GE(built, 1);
    ASSERT_LT(built, host.inView().size());
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::postEvent(list->viewport(), new QEvent(QEvent::LayoutRequest));
        QCoreApplication::sendPostedEvents(list->viewport(), QEvent::LayoutRequest);
        list->flushLayout();
    }
    EXPECT_EQ(list->liveRowCount(), built) << "nothing more before the paint";
    list->viewport()->repaint();
    list->flushLayout();
    EXPECT_GT(list->liveRowCount(), built) << "the next frame builds on";
}

// Rows that left the view go without asking to paint again a frame that
// is already drawn.
TEST(TranscriptList, RowsThatLeftAskForNoSecondPaint) {
    ListHost host(10000);
    ViewportPaints paints(host.list->viewport());
    host.scrollTo(host.bar()->maximum() / 2);
    // The frame, drawn until nothing more is asked for.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::sendPostedEvents();
    ASSERT_GT(paints.count, 0);
    paints.count = 0;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(paints.count, 0);
}
