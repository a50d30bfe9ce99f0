/*
 * Puts the drawing grid into a sideways scroll without margins and passes texts, refreshes and the
 * column count on to it; the wrapper itself keeps only pointers to the two.
 */
#include "chat/views/MarkdownTable.h"

#include "chat/views/HorizontalScroll.h"
#include "chat/views/MarkdownTableAccessible.h"
#include "chat/views/MarkdownTableGrid.h"

#include <QVBoxLayout>

namespace kestro {

MarkdownTable::MarkdownTable(QStringList header, QList<QStringList> rows, ChatFileLinks& links, QWidget* parent)
    : QWidget(parent), m_grid(new MarkdownTableGrid(links)) {
    MarkdownTableAccessible::install();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Until refresh() gives the grid its look, this only stores the texts; no width is measured
    // yet.
    m_grid->setTable(std::move(header), std::move(rows));
    m_scroll = new HorizontalScroll(m_grid, this);
    column->addWidget(m_scroll);
}

void MarkdownTable::setTable(QStringList header, QList<QStringList> rows) {
    m_grid->setTable(std::move(header), std::move(rows));
}

bool MarkdownTable::refresh() {
    m_grid->refresh();
    return false;
}

int MarkdownTable::columnCount() const { return m_grid->columnCount(); }

} // namespace kestro
