#pragma once

#include "console/TerminalPanel.h"

#include <QAbstractButton>
#include <QPointer>

namespace kestro {



// The header's Claude menu: the Claude mark and a small chevron; a click
// opens "Claude Terminal" and "Claude Chat", each opening a pane of that
// kind beside the focused pane.
class ClaudeButtons : public QAbstractButton {
    Q_OBJECT
public:
    explicit ClaudeButtons(TerminalPanel& panel, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {4 + 13 + 2 + 7 + 4, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openMenu();
    QPointer<TerminalPanel> m_panel;
};

} // namespace kestro
