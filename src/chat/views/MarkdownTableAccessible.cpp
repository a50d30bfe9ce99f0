#include "chat/views/MarkdownTableAccessible.h"

#include "chat/views/MarkdownTableGrid.h"

#include <QWindow>

namespace kestro {

namespace {

QAccessibleInterface* tableAccessibleFactory(const QString&, QObject* object) {
    if (auto* grid = qobject_cast<MarkdownTableGrid*>(object))
        return new MarkdownTableAccessible(grid);
    return nullptr;
}

} // namespace

void MarkdownTableAccessible::install() {
    static const bool installed = [] {
        QAccessible::installFactory(tableAccessibleFactory);
        return true;
    }();
    (void)installed;
}

MarkdownTableAccessible::MarkdownTableAccessible(MarkdownTableGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) {}

MarkdownTableGrid* MarkdownTableAccessible::grid() const { return static_cast<MarkdownTableGrid*>(widget()); }

QString MarkdownTableAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
        return QStringLiteral("Table");
    return QAccessibleWidget::text(t);
}

int MarkdownTableAccessible::childCount() const { return rowCount() * columnCount(); }

QAccessibleInterface* MarkdownTableAccessible::child(int index) const {
    const int columns = columnCount();
    if (index < 0 || columns == 0 || index >= childCount())
        return nullptr;
    return cellAt(index / columns, index % columns);
}

int MarkdownTableAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child || child->role() == QAccessible::Table)
        return -1;
    const auto* cell = dynamic_cast<const MarkdownTableCellAccessible*>(child);
    if (!cell || cell->table() != this)
        return -1;
    return cell->rowIndex() * columnCount() + cell->columnIndex();
}

QAccessibleInterface* MarkdownTableAccessible::childAt(int x, int y) const {
    const QPoint local = grid()->mapFromGlobal(QPoint(x, y));
    if (!grid()->rect().contains(local))
        return nullptr;
    const MarkdownTableGrid::Position at = grid()->positionAt(local);
    return cellAt(at.row, at.column);
}

void* MarkdownTableAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface* MarkdownTableAccessible::cellAt(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return nullptr;
    QHash<std::pair<int, int>, QAccessible::Id>& made = grid()->m_accessibleCells;
    const auto found = made.constFind({row, column});
    if (found != made.cend())
        return QAccessible::accessibleInterface(*found);
    auto* cell = new MarkdownTableCellAccessible(grid(), row, column);
    made.insert({row, column}, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

QString MarkdownTableAccessible::columnDescription(int column) const { return grid()->plainText(0, column); }

int MarkdownTableAccessible::columnCount() const { return grid()->columnCount(); }
int MarkdownTableAccessible::rowCount() const { return grid()->rowCount(); }

// --- Cells ----------------------------------------------------------------

MarkdownTableCellAccessible::MarkdownTableCellAccessible(MarkdownTableGrid* grid, int row, int column)
    : m_grid(grid), m_row(row), m_column(column) {}

bool MarkdownTableCellAccessible::isValid() const {
    return m_grid && m_row < m_grid->rowCount() && m_column < m_grid->columnCount();
}

QWindow* MarkdownTableCellAccessible::window() const {
    return m_grid && m_grid->window() ? m_grid->window()->windowHandle() : nullptr;
}

QAccessibleInterface* MarkdownTableCellAccessible::parent() const {
    return m_grid ? QAccessible::queryAccessibleInterface(m_grid.data()) : nullptr;
}

QString MarkdownTableCellAccessible::cellText() const {
    return m_grid ? m_grid->plainText(m_row, m_column) : QString();
}

QString MarkdownTableCellAccessible::text(QAccessible::Text t) const {
    return t == QAccessible::Name ? cellText() : QString();
}

QRect MarkdownTableCellAccessible::rect() const {
    if (!m_grid || !m_grid->isVisible())
        return {};
    const QRect box = m_grid->cellRect(m_row, m_column);
    return QRect(m_grid->mapToGlobal(box.topLeft()), box.size());
}

QAccessible::Role MarkdownTableCellAccessible::role() const {
    return m_row == 0 ? QAccessible::ColumnHeader : QAccessible::Cell;
}

QAccessible::State MarkdownTableCellAccessible::state() const {
    QAccessible::State s;
    s.readOnly = true;
    s.selectableText = true;
    if (!m_grid || !m_grid->isVisible())
        s.invisible = true;
    return s;
}

void* MarkdownTableCellAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableCellInterface)
        return static_cast<QAccessibleTableCellInterface*>(this);
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return nullptr;
}

QList<QAccessibleInterface*> MarkdownTableCellAccessible::columnHeaderCells() const {
    if (m_row == 0 || !m_grid)
        return {};
    QAccessibleInterface* table = parent();
    QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr;
    QAccessibleInterface* header = cells ? cells->cellAt(0, m_column) : nullptr;
    return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
}

// The table's selection, as far as it lies in this cell.
void MarkdownTableCellAccessible::selection(int index, int* start, int* end) const {
    *start = *end = 0;
    if (index != 0 || !m_grid || !m_grid->hasSelection())
        return;
    using Position = MarkdownTableGrid::Position;
    const Position from = m_grid->selectionStart();
    const Position to = m_grid->selectionEnd();
    const Position first{m_row, m_column, 0};
    const Position last{m_row, m_column, int(cellText().size())};
    if (to <= first || from >= last)
        return;
    *start = std::max(from, first).offset;
    *end = std::min(to, last).offset;
}

int MarkdownTableCellAccessible::selectionCount() const {
    int start = 0;
    int end = 0;
    selection(0, &start, &end);
    return end > start ? 1 : 0;
}

void MarkdownTableCellAccessible::removeSelection(int) {
    if (m_grid)
        m_grid->setSelection({}, {});
}

void MarkdownTableCellAccessible::setSelection(int, int start, int end) {
    if (m_grid)
        m_grid->setSelection({m_row, m_column, start}, {m_row, m_column, end});
}

int MarkdownTableCellAccessible::cursorPosition() const {
    int start = 0;
    int end = 0;
    selection(0, &start, &end);
    return end;
}

QString MarkdownTableCellAccessible::text(int start, int end) const { return cellText().mid(start, end - start); }

int MarkdownTableCellAccessible::characterCount() const { return int(cellText().size()); }

QRect MarkdownTableCellAccessible::characterRect(int offset) const {
    if (!m_grid)
        return {};
    const QRect local = m_grid->characterRect(m_row, m_column, offset).toRect();
    return QRect(m_grid->mapToGlobal(local.topLeft()), local.size());
}

int MarkdownTableCellAccessible::offsetAtPoint(const QPoint& point) const {
    if (!m_grid)
        return -1;
    const MarkdownTableGrid::Position at = m_grid->positionAt(m_grid->mapFromGlobal(point));
    return at.row == m_row && at.column == m_column ? at.offset : -1;
}

} // namespace kestro
