#pragma once

#include "attention/ClaudeAttention.h"

#include <QWidget>

class QAbstractButton;
class QVBoxLayout;

namespace kestro {

// The waiting agents at the top of the sidebar: hidden while none waits, a
// line with their number when collapsed (as it starts), and one row per
// agent when expanded; a row brings its agent's pane forward.
class AttentionList : public QWidget {
    Q_OBJECT
public:
    AttentionList(ClaudeAttention& attention, ClaudeAttention::RevealHost host, QWidget* parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // "1 agent waiting", "2 agents waiting".
    static QString summary(qsizetype count);

private:
    void refresh();

    ClaudeAttention& m_attention;
    ClaudeAttention::RevealHost m_host;
    bool m_expanded = false;
    QAbstractButton* m_summary;
    QVBoxLayout* m_rows;
    QList<QWidget*> m_rowViews;
};

} // namespace kestro
