#pragma once

#include "chat/views/MarkdownTableGrid.h"

#include <QAccessibleWidget>

namespace kestro {

// What a screen reader sees of a table drawn by one widget: a table whose
// first row holds the column headers, its cells made only when asked for.
class MarkdownTableAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit MarkdownTableAccessible(MarkdownTableGrid* grid);

    // Makes tables known to the accessibility framework (once).
    static void install();

    MarkdownTableGrid* grid() const;

    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface*> selectedCells() const override { return {}; }
    QString columnDescription(int column) const override;
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}
};

// One cell: its text can be read and selected (the table's selection, as
// far as it lies in the cell); the header row's cells head their columns.
class MarkdownTableCellAccessible : public PieceAccessible<MarkdownTablePosition>,
                                    public QAccessibleTableCellInterface {
public:
    MarkdownTableCellAccessible(MarkdownTableGrid* grid, int row, int column);

    void* interface_cast(QAccessible::InterfaceType type) override;

    bool isSelected() const override { return false; }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_first.column; }
    int rowIndex() const override { return m_first.row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }
};

} // namespace kestro
