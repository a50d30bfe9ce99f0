#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

#include <vector>

class QGridLayout;

namespace kestro {

class ChatFileLinks;
class ChatText;
class HorizontalScroll;

// A pipe table of a reply: a grid whose columns take the width of their
// widest cell, 16 × z apart, rows 6 × z apart, the header in semibold above
// a divider, in a sideways scroll without visible scroll bars when it is
// wider than the chat. Rows may have fewer or more cells than the header.
// A new table updates the cells it shares with the old one in place. Its
// owner calls refresh() for the texts (and again when the scale, the scheme
// or a file link changes).
class MarkdownTable : public QWidget {
    Q_OBJECT
public:
    MarkdownTable(QStringList header, QList<QStringList> rows, ChatFileLinks& links, QWidget* parent = nullptr);

    void setTable(QStringList header, QList<QStringList> rows);
    // Builds every cell's text again (a change of scale, scheme or links);
    // true while a file link is still being checked.
    bool refresh();

    // The cell at `row` (0 the header) and `column`, if any.
    ChatText* cell(int row, int column) const;
    int columnCount() const { return m_columns; }
    HorizontalScroll* scroll() const { return m_scroll; }

private:
    void reshape();

    QStringList m_header;
    QList<QStringList> m_rows;
    ChatFileLinks& m_links;
    HorizontalScroll* m_scroll = nullptr;
    QWidget* m_grid = nullptr;
    QGridLayout* m_layout = nullptr;
    QWidget* m_divider = nullptr;
    std::vector<std::vector<ChatText*>> m_cells;
    int m_columns = 0;
};

} // namespace kestro
