#pragma once

#include "app/shell/SidebarActions.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QPointer>
#include <QString>

#include <optional>

namespace kestro {

class SidebarRows;
class Workspace;
class Zoom;

// The sizes of the sidebar's rows at a zoom factor. Fonts, icon slots,
// indentation, git dots and row heights follow the zoom; paddings, the
// corner radius and the unsaved-changes marker do not.
struct SidebarMetrics {
    double z = 1;

    static constexpr double kListPadding = 8;  // left and right of the list
    static constexpr double kBottomPadding = 16;
    static constexpr double kSpacing = 1;      // between entries
    static constexpr double kGap = 12;         // after the "Open" rows
    static constexpr double kRowPadding = 8;   // inside a row, left and right
    static constexpr double kRadius = 7;
    static constexpr double kUnsavedDot = 6;
    static constexpr double kDotPadding = 2;

    double rowHeight() const { return 28 * z; }
    double indentation(int depth) const { return depth * 14 * z; }
    double iconSlot() const { return 16 * z; }
    double iconSize() const { return 12 * z; }
    double chevronSlot() const { return 10 * z; }
    double chevronSize() const { return 9 * z; }
    double trailingSlot() const { return 16 * z; }
    double closeGlyph() const { return 9 * z; }
    double gitDot() const { return 6 * z; }
    double titleFont() const { return 13 * z; }
    double headerFont() const { return 11 * z; }
    double headerHeight() const;

    // The system font at a pixel size and weight (before the zoom).
    static QFont font(double pixels, QFont::Weight weight);
};

// The scrolling list of the sidebar: section headers, open tabs and the
// file tree, drawn row by row; only the rows on screen are painted, and a
// row's place is computed, never laid out, so a tree of any size costs the
// same to show and scroll.
class SidebarList : public QAbstractScrollArea {
    Q_OBJECT
public:
    SidebarList(Workspace& workspace, Zoom& zoom, SidebarDesktop desktop, QWidget* parent = nullptr);
    ~SidebarList() override;

    SidebarRows& rows() const { return *m_rows; }
    SidebarMetrics metrics() const;
    // A row's rectangle in viewport coordinates (the highlight's rectangle).
    QRectF rowRect(int row) const;
    // The row under a viewport point; none on gaps between rows or below them.
    std::optional<int> rowAt(const QPointF& point) const;
    // The close button of a tab row, in viewport coordinates.
    QRectF closeRect(int row) const;
    // The leading edge of a file row's content (after its indentation).
    double contentLeft(int row) const;
    // The height of all rows, with the bottom padding.
    double contentHeight() const;
    void setHoveredRow(std::optional<int> row);
    void scrollToRow(int row);

    // A click on a row, as the mouse gives it (also for tests and screen
    // readers).
    void click(int row);
    // The menu a right-click at `row` opens (none: the list's own menu);
    // null when there is none.
    QMenu* contextMenu(std::optional<int> row, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // The first row whose rectangle lies in the uniform run of file rows.
    double rowTop(int row) const;
    double rowHeight(int row) const;
    void updateScrollRange();
    void paintRow(QPainter& painter, int row, bool dark);
    QString tooltipAt(const QPointF& point) const;
    QString hoverKey(int row) const;
    // Lets screen readers see the rows (SidebarListAccessible.cpp).
    static void installAccessible();

    Workspace& m_workspace;
    Zoom& m_zoom;
    SidebarDesktop m_desktop;
    SidebarRows* m_rows;
    QString m_hovered; // the hovered row's identity: a tab id or a path
};

} // namespace kestro
