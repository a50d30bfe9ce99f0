#pragma once

#include "kit/ListAccessible.h"

#include <QAbstractScrollArea>
#include <QString>

#include <optional>

namespace kestro {

// A scrolling list that paints its rows instead of laying out a widget for
// each: a row's place is computed from its top and height, never laid out,
// and only the rows on screen are painted, so that a list of any length
// costs the same to show and scroll. It keeps the row under the pointer
// (by the row's key, so that it stays on its row while rows come and go
// above), presses rows on a left click, shows a row's tooltip and tells
// screen readers the rows. A list made on it says how tall each row is,
// paints one row and says what a press on it does.
class PaintedList : public QAbstractScrollArea, public ListItems {
    Q_OBJECT
public:
    // `role`: how screen readers hear the list (a list, a tree).
    explicit PaintedList(QAccessible::Role role, QWidget* parent = nullptr);

    virtual int rowCount() const = 0;

    // A row's rectangle in viewport coordinates.
    QRectF rowRect(int row) const;
    // The row under a viewport point; none on gaps between rows or below them.
    std::optional<int> rowAt(const QPointF& point) const;
    // The height of all rows, with the bottom inset.
    double contentHeight() const;
    void scrollToRow(int row);

    // The row under the pointer (also for tests).
    void setHoveredRow(std::optional<int> row);
    bool isHovered(int row) const;
    bool hasHover() const { return !m_hovered.isEmpty(); }

    // A press on a row, as a click or a screen reader gives it.
    virtual void click(int row) = 0;

    // ListItems, for painted rows: the count, places and press action.
    int itemCount() const override { return rowCount(); }
    QRect itemScreenRect(int row) const override;
    std::optional<int> itemAtScreen(const QPoint& point) const override;
    bool canPress(int) const override { return true; }
    void press(int row) override { click(row); }

protected:
    // The space left and right of the rows and below the last one.
    void setInsets(double side, double bottom);
    // Rows came, went or changed height.
    void relayout();

    // A row's top in the content and its height. Tops grow with the row.
    virtual double rowTop(int row) const = 0;
    virtual double rowHeight(int row) const = 0;
    // The scroll bar's step for one notch of the wheel.
    virtual int scrollStep() const = 0;
    // What names the row while rows come and go (empty: never hovered).
    virtual QString hoverKey(int row) const = 0;
    virtual void paintRow(QPainter& painter, int row) = 0;
    // A left press at `point` (viewport) on `row`; clicks the row unless
    // the list handles it otherwise.
    virtual void pressRow(int row, const QPointF& point);
    // The tooltip at a viewport point (empty: none), shown as it stands.
    virtual QString toolTipAt(const QPointF&) const { return {}; }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    double m_side = 0;
    double m_bottom = 0;
    QString m_hovered;
};

} // namespace kestro
