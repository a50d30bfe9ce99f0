#include "kit/PaintedList.h"

#include "kit/PlainToolTip.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <cmath>

namespace kestro {

PaintedList::PaintedList(QAccessible::Role role, QWidget* parent) : QAbstractScrollArea(parent) {
    ListAccessible::apply(this, this, role);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
}

void PaintedList::setInsets(double side, double bottom) {
    m_side = side;
    m_bottom = bottom;
    relayout();
}

QRectF PaintedList::rowRect(int row) const {
    const double w = viewport()->width() - 2 * m_side;
    return QRectF(m_side, rowTop(row) - verticalScrollBar()->value(), w, rowHeight(row));
}

double PaintedList::contentHeight() const {
    const int count = rowCount();
    if (count == 0)
        return 0;
    return rowTop(count - 1) + rowHeight(count - 1) + m_bottom;
}

namespace {

// The last row whose top lies at or above `y` in the content, if any.
template <typename Top>
std::optional<int> lastStartingAbove(int count, double y, Top top) {
    int low = 0;
    int high = count; // the answer lies in [low - 1, high - 1]
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (top(middle) <= y)
            low = middle + 1;
        else
            high = middle;
    }
    return low == 0 ? std::nullopt : std::optional<int>(low - 1);
}

} // namespace

std::optional<int> PaintedList::rowAt(const QPointF& point) const {
    if (point.x() < m_side || point.x() > viewport()->width() - m_side)
        return std::nullopt;
    const double y = point.y() + verticalScrollBar()->value();
    const auto row = lastStartingAbove(rowCount(), y, [this](int r) { return rowTop(r); });
    if (!row || y >= rowTop(*row) + rowHeight(*row))
        return std::nullopt;
    return row;
}

QRect PaintedList::itemScreenRect(int row) const {
    const QRect r = rowRect(row).toAlignedRect();
    return QRect(viewport()->mapToGlobal(r.topLeft()), r.size());
}

std::optional<int> PaintedList::itemAtScreen(const QPoint& point) const {
    return rowAt(viewport()->mapFromGlobal(point));
}

void PaintedList::relayout() {
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, std::max(0, int(std::ceil(contentHeight())) - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(scrollStep());
    viewport()->update();
}

void PaintedList::scrollToRow(int row) {
    const QRectF r = rowRect(row);
    QScrollBar* bar = verticalScrollBar();
    if (r.top() < 0)
        bar->setValue(bar->value() + int(std::floor(r.top())));
    else if (r.bottom() > viewport()->height())
        bar->setValue(bar->value() + int(std::ceil(r.bottom() - viewport()->height())));
}

void PaintedList::setHoveredRow(std::optional<int> row) {
    const QString key = row ? hoverKey(*row) : QString();
    if (key == m_hovered)
        return;
    m_hovered = key;
    viewport()->update();
}

bool PaintedList::isHovered(int row) const { return !m_hovered.isEmpty() && hoverKey(row) == m_hovered; }

void PaintedList::scrollContentsBy(int, int) { viewport()->update(); }

void PaintedList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void PaintedList::mouseMoveEvent(QMouseEvent* event) {
    setHoveredRow(rowAt(event->position()));
    QAbstractScrollArea::mouseMoveEvent(event);
}

void PaintedList::leaveEvent(QEvent* event) {
    setHoveredRow(std::nullopt);
    QAbstractScrollArea::leaveEvent(event);
}

void PaintedList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    if (const auto row = rowAt(event->position()))
        pressRow(*row, event->position());
}

void PaintedList::pressRow(int row, const QPointF&) { click(row); }

bool PaintedList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = toolTipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), plainToolTip(tip), viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void PaintedList::paintEvent(QPaintEvent* event) {
    const int count = rowCount();
    if (count == 0)
        return;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const QRect dirty = event->rect();
    const double top = dirty.top() + verticalScrollBar()->value();
    int row = lastStartingAbove(count, top, [this](int r) { return rowTop(r); }).value_or(0);
    for (; row < count; ++row) {
        const QRectF r = rowRect(row);
        if (r.top() > dirty.bottom())
            break;
        if (r.bottom() < dirty.top())
            continue;
        paintRow(p, row);
    }
}

} // namespace kestro
