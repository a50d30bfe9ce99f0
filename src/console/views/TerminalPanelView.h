#pragma once

#include "console/TerminalPanel.h"
#include "kit/KeyedChildren.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

class QStackedLayout;

namespace kestro {

class ConsoleHeader;
class PaneView;


// The console panel: the header above the panes of the shown tab, side by
// side with thin dividers, on the terminal background. Each tab keeps its
// row of pane views while the panel lives, so switching tabs only shows
// another row: no terminal view is made or moved, and the rows of hidden
// tabs paint nothing.
class TerminalPanelView : public QWidget {
    Q_OBJECT
public:
    explicit TerminalPanelView(TerminalPanel& panel, QWidget* parent = nullptr);
    ~TerminalPanelView() override;

    TerminalPanel* panel() const { return m_panel; }
    ConsoleHeader* header() const { return m_header; }
    // The pane views of the shown tab, left to right.
    QList<PaneView*> shownPanes() const;
    PaneView* paneView(const QUuid& paneID) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    class Row;
    void syncRows();
    void showActive();
    void applyAppearance();

    QPointer<TerminalPanel> m_panel;
    ConsoleHeader* m_header = nullptr;
    QStackedLayout* m_rows = nullptr;
    QWidget* m_empty = nullptr;
    KeyedChildren<QUuid, Row> m_rowByGroup;
};

} // namespace kestro
