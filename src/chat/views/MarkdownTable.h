#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

namespace kestro {

class ChatFileLinks;
class HorizontalScroll;
class MarkdownTableGrid;

// A pipe table of a reply: columns as wide as their widest cell, 16 × z
// apart, rows 6 × z apart, the header in semibold above a divider, in a
// sideways scroll without visible scroll bars when it is wider than the
// chat. Rows may have fewer or more cells than the header. The cells are
// drawn by one widget (MarkdownTableGrid), so a table of thousands of rows
// costs what the rows in view cost. Its owner calls refresh() for the texts
// (and again when the scale, the scheme or a file link changes).
class MarkdownTable : public QWidget {
    Q_OBJECT
public:
    MarkdownTable(QStringList header, QList<QStringList> rows, ChatFileLinks& links, QWidget* parent = nullptr);

    void setTable(QStringList header, QList<QStringList> rows);
    // Takes the chat's scale, folder and colours again. False: the table
    // itself follows the answers of file checks.
    bool refresh();

    int columnCount() const;
    MarkdownTableGrid* grid() const { return m_grid; }
    HorizontalScroll* scroll() const { return m_scroll; }

private:
    MarkdownTableGrid* m_grid;
    HorizontalScroll* m_scroll;
};

} // namespace kestro
