/*
 * Presents a table drawn by one widget to screen readers as a table of cells. The installed
 * factory makes the table interface for a grid; that interface numbers the cells row by row and
 * asks the grid for the interface of a cell, handing along a function that can build it. A header
 * row's cell has the column header role, and other cells find their header by going back through
 * their parent table.
 */
#include "chat/views/MarkdownTableAccessible.h"

#include <QWindow>

namespace kestro {

namespace {

QAccessibleInterface* tableAccessibleFactory(const QString&, QObject* object) {
    if (auto* grid = qobject_cast<MarkdownTableGrid*>(object))
        return new MarkdownTableAccessible(grid);
    // Null for other objects lets Qt go on to the next factory.
    return nullptr;
}

} // namespace

void MarkdownTableAccessible::install() {
    // The static's initializer runs once, so the constructor of each table can call install()
    // without registering the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(tableAccessibleFactory);
        return true;
    }();
    (void)installed;
}

MarkdownTableAccessible::MarkdownTableAccessible(MarkdownTableGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) {}

MarkdownTableGrid* MarkdownTableAccessible::grid() const { return static_cast<MarkdownTableGrid*>(widget()); }

QString MarkdownTableAccessible::text(QAccessible::Text t) const {
    // An accessible name set on the widget wins; the general one only fills the gap.
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
        return QStringLiteral("Table");
    return QAccessibleWidget::text(t);
}

// Short rows count with the full number of columns too, which keeps the numbering a plain grid.
int MarkdownTableAccessible::childCount() const { return rowCount() * columnCount(); }

QAccessibleInterface* MarkdownTableAccessible::child(int index) const {
    const int columns = columnCount();
    if (index < 0 || columns == 0 || index >= childCount())
        return nullptr;
    // With 3 columns, child 7 is row 2, column 1. The check for no columns above also keeps this
    // from dividing by zero.
    return cellAt(index / columns, index % columns);
}

int MarkdownTableAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child || child->role() == QAccessible::Table)
        return -1;
    const std::optional<MarkdownTablePosition> first = grid()->accessiblePieceStart(child);
    // The reverse of child(): row 2, column 1 of 3 columns gives 7, and an interface the grid has
    // no place for gives -1.
    return first ? first->row * columnCount() + first->column : -1;
}

QAccessibleInterface* MarkdownTableAccessible::childAt(int x, int y) const {
    const QPoint local = grid()->mapFromGlobal(QPoint(x, y));
    // positionAt() picks the nearest cell for any point, so points outside the widget have to be
    // turned away first.
    if (!grid()->rect().contains(local))
        return nullptr;
    const MarkdownTableGrid::Position at = grid()->positionAt(local);
    return cellAt(at.row, at.column);
}

void* MarkdownTableAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The cast matters because the result is a void pointer: the table interface is a second base
    // and need not start at the same address as this object.
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface* MarkdownTableAccessible::cellAt(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return nullptr;
    return grid()->accessiblePiece({row, column, 0},
                                   [&] { return new MarkdownTableCellAccessible(grid(), row, column); });
}

QString MarkdownTableAccessible::columnDescription(int column) const { return grid()->plainText(0, column); }

int MarkdownTableAccessible::columnCount() const { return grid()->columnCount(); }
int MarkdownTableAccessible::rowCount() const { return grid()->rowCount(); }

// --- Cells ----------------------------------------------------------------

MarkdownTableCellAccessible::MarkdownTableCellAccessible(MarkdownTableGrid* grid, int row, int column)
    : PieceAccessible(grid, {row, column, 0}, row == 0 ? QAccessible::ColumnHeader : QAccessible::Cell) {}

void* MarkdownTableCellAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableCellInterface)
        return static_cast<QAccessibleTableCellInterface*>(this);
    return PieceAccessible::interface_cast(type);
}

QList<QAccessibleInterface*> MarkdownTableCellAccessible::columnHeaderCells() const {
    // Header cells have no header above them.
    if (m_first.row == 0 || !view())
        return {};
    QAccessibleInterface* table = parent();
    QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr;
    // Asking the table for row 0 goes through the same cellAt() a screen reader uses; null at any
    // step ends in an empty list.
    QAccessibleInterface* header = cells ? cells->cellAt(0, m_first.column) : nullptr;
    return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
}

} // namespace kestro
