#pragma once

#include "attention/ClaudeAttention.h"

#include <QAbstractButton>

class QMenu;

namespace kestro {

// The small capsule in the title row that says how many agents wait, across
// all projects; it takes no room while none does. A click lists them, one
// plain line each, and choosing one brings its pane forward.
class AttentionPill : public QAbstractButton {
    Q_OBJECT
public:
    AttentionPill(ClaudeAttention& attention, ClaudeAttention::RevealHost host, QWidget* parent = nullptr);

    // "project: message", as an item is listed.
    static QString entry(const ClaudeAttention::Item& item);
    // The list a click opens, one action per waiting agent, oldest first;
    // the caller owns it.
    QMenu* makeList();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    ClaudeAttention& m_attention;
    ClaudeAttention::RevealHost m_host;
};

} // namespace kestro
