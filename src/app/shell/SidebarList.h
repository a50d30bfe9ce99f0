#pragma once

#include "app/shell/SidebarActions.h"
#include "kit/PaintedList.h"

#include <QFont>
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
    // What a tree row keeps for its name however deep it lies.
    double nameRoom() const { return 64 * z; }
    double headerFont() const { return 11 * z; }
    double headerHeight() const;

    // The system font at a pixel size and weight (before the zoom).
    static QFont font(double pixels, QFont::Weight weight);
};

// The scrolling list of the sidebar: section headers, open tabs and the
// file tree, painted row by row. Screen readers hear a tree: headers,
// separators, and tabs and files as its items.
class SidebarList : public PaintedList {
    Q_OBJECT
public:
    SidebarList(Workspace& workspace, Zoom& zoom, SidebarDesktop desktop, QWidget* parent = nullptr);
    ~SidebarList() override;

    SidebarRows& rows() const { return *m_rows; }
    SidebarMetrics metrics() const;
    int rowCount() const override;
    // The close button of a tab row, in viewport coordinates.
    QRectF closeRect(int row) const;
    // The leading edge of a file row's content (after its indentation). A
    // deep row is indented no further than leaves its name some room.
    double contentLeft(int row) const;
    // What a notice row shows: its whole text, or where the row is too
    // narrow for it a shorter form that fits.
    QString noticeText(int row) const;

    // A click on a row, as the mouse gives it (also for tests and screen
    // readers).
    void click(int row) override;
    // The menu a right-click at `row` opens (none: the list's own menu);
    // null when there is none.
    QMenu* contextMenu(std::optional<int> row, QWidget* parent);

    QAccessible::Role itemRole(int row) const override;
    QString itemText(int row, QAccessible::Text text) const override;
    QAccessible::State itemState(int row) const override;
    bool canPress(int row) const override;

protected:
    double rowTop(int row) const override;
    double rowHeight(int row) const override;
    int scrollStep() const override;
    QString hoverKey(int row) const override;
    void paintRow(QPainter& painter, int row) override;
    void pressRow(int row, const QPointF& point) override;
    QString toolTipAt(const QPointF& point) const override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Up and Down (Home, End) move the selection over tabs and files,
    // Right and Left open and close the selected folder, Return or Space
    // does what a click on the row does and leaves the keyboard here.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Where a notice row's text stands.
    QRectF noticeRect(int row) const;
    // What a click on the row does, the focus left as it is.
    void activate(int row);
    std::optional<int> selectedRow() const;
    void select(int row);

    Workspace& m_workspace;
    Zoom& m_zoom;
    SidebarDesktop m_desktop;
    SidebarRows* m_rows;
};

} // namespace kestro
