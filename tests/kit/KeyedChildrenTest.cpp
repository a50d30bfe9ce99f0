#include "kit/KeyedChildren.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <deque>

using namespace kestro;

namespace {

// Stands for a child widget: the item it was made for.
struct Child {
    QString item;
};

// Keeps the children alive and reads them back as text.
struct Children {
    KeyedChildren<QString, Child> keyed;
    std::deque<Child> made;

    KeyedChildren<QString, Child>::Change sync(const QStringList& items) {
        return keyed.sync(
            items, [](const QString& item) { return item; },
            [this](const QString& item) {
                made.push_back(Child{item});
                return &made.back();
            });
    }
};

QStringList names(const QList<Child*>& children) {
    QStringList list;
    for (const Child* c : children)
        list << c->item;
    return list;
}

} // namespace

TEST(KeyedChildren, KeepsEachItemsChildAcrossChanges) {
    struct Step {
        QStringList items;
        QStringList ordered, added, removed;
    };
    const Step steps[] = {
        {{"a", "b", "c"}, {"a", "b", "c"}, {"a", "b", "c"}, {}},
        {{"c", "a", "b"}, {"c", "a", "b"}, {}, {}},              // moved
        {{"c", "d", "b"}, {"c", "d", "b"}, {"d"}, {"a"}},        // one in, one out
        {{"b", "x", "y", "c"}, {"b", "x", "y", "c"}, {"x", "y"}, {"d"}},
        {{}, {}, {}, {"b", "x", "y", "c"}},                      // all gone, in their order
        {{"a"}, {"a"}, {"a"}, {}},                               // a key that came back gets a new child
    };
    Children children;
    QHash<QString, Child*> first;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.items.join(u',').toStdString());
        const auto change = children.sync(step.items);
        EXPECT_EQ(names(children.keyed.ordered()), step.ordered);
        EXPECT_EQ(names(change.added), step.added);
        EXPECT_EQ(names(change.removed), step.removed);
        for (Child* removed : change.removed)
            first.remove(removed->item);
        for (const QString& item : step.items) {
            Child* child = children.keyed.value(item);
            ASSERT_NE(child, nullptr);
            // The same child for as long as the item stays.
            EXPECT_EQ(first.value(item, child), child);
            first.insert(item, child);
        }
    }
    EXPECT_EQ(children.made.size(), 7u);
}

TEST(KeyedChildren, AnItemListedTwiceHasOneChild) {
    Children children;
    const auto change = children.sync({"a", "b", "a"});
    EXPECT_EQ(names(change.added), QStringList({"a", "b"}));
    EXPECT_EQ(names(children.keyed.ordered()), QStringList({"a", "b"}));
    EXPECT_EQ(children.keyed.size(), 2);
}
