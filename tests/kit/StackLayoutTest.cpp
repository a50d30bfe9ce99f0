#include "kit/StackLayout.h"

#include <QEvent>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// A widget whose height follows its width, as wrapped text does.
class WrapsLikeText : public QWidget {
public:
    explicit WrapsLikeText(int area) : m_area(area) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return (m_area + width - 1) / std::max(1, width); }
    QSize sizeHint() const override { return {100, heightForWidth(100)}; }

private:
    int m_area;
};

// Counts the moves and resizes a widget is sent.
class GeometryEvents : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Move || event->type() == QEvent::Resize;
        return false;
    }
};

QWidget* fixedHeight(int height, int hintWidth = 60) {
    auto* widget = new QWidget;
    widget->setFixedHeight(height);
    widget->setMinimumWidth(hintWidth);
    return widget;
}

} // namespace

TEST(StackLayout, StacksItemsAtTheirHeightsForTheWidth) {
    QWidget host;
    auto* layout = new StackLayout(&host);
    layout->setContentsMargins(4, 3, 6, 2);
    layout->setSpacing(5);
    QWidget* fixed = fixedHeight(20);
    auto* wraps = new WrapsLikeText(1800);
    QWidget* hidden = fixedHeight(30);
    QWidget* right = fixedHeight(10, 50);
    QWidget* centred = fixedHeight(8, 40);
    layout->addWidget(fixed);
    layout->addWidget(wraps);
    layout->addWidget(hidden);
    layout->insertWidget(3, right, Qt::AlignRight);
    layout->insertWidget(4, centred, Qt::AlignHCenter);
    hidden->hide();
    // Inner width 190: the text wraps to 10 rows; the hidden item takes no
    // room and no spacing.
    EXPECT_EQ(layout->heightForWidth(200), 3 + 20 + 5 + 10 + 5 + 10 + 5 + 8 + 2);
    host.setGeometry(0, 0, 200, 10); // shorter than the items: nothing is squeezed
    layout->activate();
    struct Case {
        QWidget* widget;
        QRect place;
    };
    const Case cases[] = {
        {fixed, {4, 3, 190, 20}},
        {wraps, {4, 28, 190, 10}},
        {right, {4 + 190 - 50, 43, 50, 10}},
        {centred, {4 + (190 - 40) / 2, 58, 40, 8}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.widget->geometry(), c.place) << c.place.y();
}

TEST(StackLayout, GrowingTheLastItemMovesNothingAboveIt) {
    QWidget host;
    auto* layout = new StackLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QList<QWidget*> items;
    for (int i = 0; i < 50; ++i) {
        items.append(fixedHeight(20));
        layout->addWidget(items.last());
    }
    host.resize(300, layout->heightForWidth(300));
    host.show();
    layout->activate();
    GeometryEvents events;
    for (QWidget* item : items)
        item->installEventFilter(&events);
    items.last()->setFixedHeight(40);
    EXPECT_EQ(layout->heightForWidth(300), 50 * 20 + 49 * 10 + 20);
    layout->activate();
    EXPECT_EQ(items.last()->height(), 40);
    EXPECT_EQ(events.count, 1); // the last item's resize, nothing else

    // An item put in at the top moves every item below it.
    events.count = 0;
    QWidget* first = fixedHeight(5);
    layout->insertWidget(0, first);
    first->show(); // as the event loop does for a child put in a shown widget
    layout->activate();
    EXPECT_EQ(first->geometry(), QRect(0, 0, 300, 5));
    EXPECT_EQ(items.first()->y(), 15);
    EXPECT_EQ(events.count, 50);

    // A deleted item leaves the column.
    delete first;
    layout->activate();
    EXPECT_EQ(layout->count(), 50);
    EXPECT_EQ(items.first()->y(), 0);
}

// Once placed, the layout prefers no more than its width and the height
// there: its wrapping items are not laid out again at the widest item's.
TEST(StackLayout, APlacedLayoutPrefersItsOwnWidth) {
    QWidget host;
    auto* layout = new StackLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new WrapsLikeText(1800));
    layout->addWidget(fixedHeight(20, 400));
    EXPECT_EQ(layout->sizeHint(), QSize(400, 5 + 20));
    layout->setGeometry(QRect(0, 0, 300, 10));
    layout->invalidate(); // an item changed
    EXPECT_EQ(layout->sizeHint(), QSize(300, 6 + 20));
    layout->setGeometry(QRect(0, 0, 600, 10));
    layout->invalidate();
    EXPECT_EQ(layout->sizeHint(), QSize(400, 3 + 20));
}
