#pragma once

#include "kit/ListAccessible.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace kestro {

// The row widgets of a short list whose items change as the user types:
// rows are kept and reused, so that a keystroke changes what they show and
// not the widgets. The list shows as many rows as it has items, top first,
// at the head of `column`; rows left over hide. One row carries the
// keyboard's highlight (`Row::setHighlighted`), and a screen reader hears
// the row the highlight moves onto. A row is a button made with its parent
// (the column's widget, which owns it); a click on it chooses its item.
template <typename Row>
class ReusedRows {
public:
    // `list` is the list the screen reader knows; `column` lays out the rows
    // and belongs to a widget of the list; `chosen(index)` is told a click.
    ReusedRows(QWidget* list, QBoxLayout* column, std::function<void(qsizetype)> chosen)
        : m_list(list), m_column(column), m_chosen(std::move(chosen)) {}

    // Shows `count` rows, the one at `highlight` highlighted; `fill(row,
    // index)` gives a used row its item.
    template <typename Fill>
    void show(qsizetype count, std::optional<qsizetype> highlight, Fill fill) {
        while (m_rows.size() < count) {
            const qsizetype index = m_rows.size();
            Row* row = new Row(m_column->parentWidget());
            QObject::connect(row, &QAbstractButton::clicked, m_list, [this, index] {
                if (m_chosen)
                    m_chosen(index);
            });
            m_column->insertWidget(int(index), row);
            m_rows.append(row);
        }
        m_count = count;
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            const bool used = i < count;
            if (used) {
                m_rows[i]->setHighlighted(highlight == i);
                fill(m_rows[i], i);
            }
            m_rows[i]->setVisible(used);
        }
        if (highlight != m_highlight && highlight && *highlight < count)
            ListAccessible::highlightMoved(m_list, int(*highlight));
        m_highlight = highlight;
    }

    // The rows in use, top first.
    QList<Row*> used() const { return m_rows.mid(0, m_count); }
    Row* at(qsizetype index) const { return m_rows.value(index); }

private:
    QWidget* m_list;
    QBoxLayout* m_column;
    std::function<void(qsizetype)> m_chosen;
    QList<Row*> m_rows;
    qsizetype m_count = 0;
    std::optional<qsizetype> m_highlight;
};

} // namespace kestro
