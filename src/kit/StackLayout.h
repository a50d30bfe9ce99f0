#pragma once

#include <QLayout>
#include <QList>

namespace kestro {

// A column of items, each as tall as it asks for at the column's width,
// `spacing()` apart; an item with a horizontal alignment is as wide as its
// size hint and placed by it, the others take the full width. Unlike a box
// layout it never squeezes or stretches its items to the height it is
// given, and it places again only the items whose place changed: growing
// the last of many items (a reply that streams) moves nothing above it.
// Its height for a width is kept until the layout is invalidated, and the
// items' own answers are kept by their widget items.
class StackLayout : public QLayout {
public:
    explicit StackLayout(QWidget* parent = nullptr);
    ~StackLayout() override;

    void insertWidget(int index, QWidget* widget, Qt::Alignment alignment = {});

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return int(m_items.size()); }

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

private:
    // Where each shown item goes in a column of this width, from `top`;
    // `place` hears of each; returns the bottom of the last.
    template <typename F> int stack(int left, int top, int width, F&& place) const;

    QList<QLayoutItem*> m_items;
    mutable int m_hfwWidth = -1;
    // The width the layout was last given: invalidating forgets the
    // geometry, not this.
    int m_placedWidth = 0;
    mutable int m_hfwHeight = 0;
    mutable QSize m_hint;
    mutable QSize m_minimum;
    mutable bool m_sizesKnown = false;
};

} // namespace kestro
