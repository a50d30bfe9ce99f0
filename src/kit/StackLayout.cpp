/*
 * Lays items out in one column and tells how tall that column is. A single walk, stack(), serves
 * both: heightForWidth() runs it with a callback that does nothing and keeps the bottom,
 * setGeometry() runs it to place the items. The answers are kept until invalidate() drops them, so
 * a change to m_items must be followed by invalidate(). The layout owns its items until takeAt()
 * hands one out.
 */
#include "kit/StackLayout.h"

#include <QWidget>

#include <algorithm>

namespace kestro {

StackLayout::StackLayout(QWidget* parent) : QLayout(parent) {}

StackLayout::~StackLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void StackLayout::insertWidget(int index, QWidget* widget, Qt::Alignment alignment) {
    addChildWidget(widget);
    auto* item = new QWidgetItemV2(widget);
    item->setAlignment(alignment);
    // A negative index appends and one past the end is held to the end: with 3 items, both -1 and
    // 9 insert at 3.
    m_items.insert(std::clamp(index < 0 ? int(m_items.size()) : index, 0, int(m_items.size())), item);
    invalidate();
}

void StackLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
    invalidate();
}

QLayoutItem* StackLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem* StackLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    // The caller owns the item now; a nested layout still parented here would be deleted along
    // with this one.
    if (QLayout* inner = item->layout())
        inner->setParent(nullptr);
    invalidate();
    return item;
}

template <typename F> int StackLayout::stack(int left, int top, int width, F&& place) const {
    int y = top;
    bool first = true;
    const int gap = std::max(0, spacing());
    for (QLayoutItem* item : m_items) {
        // A hidden item takes neither height nor a gap.
        if (item->isEmpty())
            continue;
        int w = width;
        int x = left;
        const Qt::Alignment across = item->alignment() & Qt::AlignHorizontal_Mask;
        if (across) {
            // With left 10, width 100 and a hint of 40, right alignment gives x = 70 and centring
            // x = 40.
            w = std::min(width, item->sizeHint().width());
            if (across & Qt::AlignRight)
                x = left + width - w;
            else if (across & Qt::AlignHCenter)
                x = left + (width - w) / 2;
        }
        // The column wins over an item's minimum: one that needs 200 in a column of 150 has its
        // lower bound cut to 150.
        w = std::clamp(w, std::min(width, item->minimumSize().width()), std::max(0, item->maximumSize().width()));
        // The upper bound is raised to the minimum height, since std::clamp needs its bounds in
        // order.
        const int h = item->hasHeightForWidth()
                          ? item->heightForWidth(w)
                          : std::clamp(item->sizeHint().height(), item->minimumSize().height(),
                                       std::max(item->minimumSize().height(), item->maximumSize().height()));
        if (!first)
            y += gap;
        first = false;
        place(item, QRect(x, y, w, std::max(0, h)));
        y += std::max(0, h);
    }
    return y;
}

int StackLayout::heightForWidth(int width) const {
    // One width is remembered, with -1 for none. Items of 20 and 30, a spacing of 8 and margins of
    // 5 above and below give 68.
    if (width != m_hfwWidth) {
        const QMargins m = contentsMargins();
        m_hfwHeight = stack(0, 0, std::max(0, width - m.left() - m.right()), [](QLayoutItem*, const QRect&) {}) +
                      m.top() + m.bottom();
        m_hfwWidth = width;
    }
    return m_hfwHeight;
}

QSize StackLayout::sizeHint() const {
    if (!m_sizesKnown) {
        int hintWidth = 0;
        int minimumWidth = 0;
        for (QLayoutItem* item : m_items) {
            if (item->isEmpty())
                continue;
            hintWidth = std::max(hintWidth, item->sizeHint().width());
            minimumWidth = std::max(minimumWidth, item->minimumSize().width());
        }
        const QMargins m = contentsMargins();
        const int across = m.left() + m.right();
        // Once placed, no wider than the width the layout was given, and as
        // tall as it is there (Qt asks the height at the hint's width too):
        // at the widest item's width, every wrapping text would be laid out
        // at a second width whenever an item came or grew (a reply that
        // streams), and all of them again whenever a wider one came.
        if (m_placedWidth > 0)
            hintWidth = std::min(hintWidth, m_placedWidth - across);
        m_hint = QSize(hintWidth + across, heightForWidth(m_placedWidth > 0 ? m_placedWidth : hintWidth + across));
        // No minimum height: given less than they need, the items keep their heights and run past
        // the bottom.
        m_minimum = QSize(minimumWidth + across, 0);
        m_sizesKnown = true;
    }
    return m_hint;
}

QSize StackLayout::minimumSize() const {
    // Called for its side effect, which fills m_minimum.
    sizeHint();
    return m_minimum;
}

Qt::Orientations StackLayout::expandingDirections() const {
    Qt::Orientations directions;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty())
            directions |= item->expandingDirections();
    // Vertical wishes are dropped, as extra height is not shared out among the items.
    return directions & Qt::Horizontal;
}

void StackLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    m_placedWidth = rect.width();
    const QRect inner = rect.marginsRemoved(contentsMargins());
    stack(inner.left(), inner.top(), inner.width(), [](QLayoutItem* item, const QRect& place) {
        if (QWidget* widget = item->widget()) {
            // The widget is placed directly because stack() has already applied the alignment; its
            // item's setGeometry() would apply it again.
            if (widget->geometry() != place)
                widget->setGeometry(place);
        } else if (item->geometry() != place) {
            item->setGeometry(place);
        }
    });
}

void StackLayout::invalidate() {
    // Both marks go together, since the kept hint contains a height from heightForWidth().
    m_hfwWidth = -1;
    m_sizesKnown = false;
    QLayout::invalidate();
}

} // namespace kestro
