#pragma once

#include "attention/ClaudeAttention.h"
#include "kit/KeyedChildren.h"

#include <QWidget>

class QLabel;

namespace kestro {

class AttentionRow;
class SpringValue;

// The waiting agents of every project at the top of the sidebar, newest
// first. Collapsed it is a small stack of cards: the newest agent's row,
// carrying the number of all waiting agents, with up to two card edges
// peeking out below it. While the pointer is over it, it opens into a
// column of up to six rows and says how many more wait. A row's click
// brings its agent's pane forward. It takes no room while none waits.
class AttentionList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 6;
    static constexpr int kRowSpacing = 4;
    static constexpr int kPadding = 8;

    AttentionList(ClaudeAttention& attention, ClaudeAttention::RevealHost host, QWidget* parent = nullptr);

    // True while the pointer is over the list.
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // Whether the column of rows shows (or is on its way): expanded with two
    // or more agents waiting.
    bool showsColumn() const;
    // How far the stack has opened into the column, 0 to 1.
    double opening() const;

    // The rows on screen, top first: the stack's top row alone when
    // collapsed.
    QList<AttentionRow*> visibleRows() const;
    // The card edges under the stack's top row: 0, 1 or 2.
    int cardEdges() const;
    // "N more waiting"; hidden unless the column leaves agents out.
    QLabel* moreLabel() const { return m_more; }

    // The height the list takes for `count` waiting agents, collapsed or
    // as a column.
    int heightFor(qsizetype count, bool column) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void layOutRows();
    // The waiting items, newest first.
    QList<AttentionItem> newestFirst() const;

    ClaudeAttention& m_attention;
    ClaudeAttention::RevealHost m_host;
    bool m_expanded = false;
    qsizetype m_count = 0;
    SpringValue* m_opening;
    KeyedChildren<QString, AttentionRow> m_rows;
    QLabel* m_more;
};

} // namespace kestro
