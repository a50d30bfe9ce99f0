#pragma once

#include "console/TerminalPanel.h"
#include "kit/KeyedChildren.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;

namespace kestro {

class GroupChip;
class NewTabGhost;
class SymbolButton;


// The console's header row: one chip per tab in a strip that scrolls
// sideways (the active chip always in view, arrows over the ends while
// chips are hidden past them), a free area, and the buttons for a new tab, a new shell beside
// the focused pane, the Claude menu, full height, killing the focused pane
// and hiding the console.
class ConsoleHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;

    explicit ConsoleHeader(TerminalPanel& panel, QWidget* parent = nullptr);

    GroupChip* chip(const QUuid& groupID) const { return m_chips.value(groupID); }
    // The chips in the tabs' order.
    const QList<GroupChip*>& chips() const { return m_chips.ordered(); }
    QWidget* chipStrip() const { return m_strip; }
    SymbolButton* maximizeButton() const { return m_maximize; }
    NewTabGhost* newTabGhost() const { return m_ghost; }
    QWidget* insertionBar() const { return m_insertionBar; }
    QScrollArea* chipScroll() const { return m_scroll; }
    // The arrows over the strip's ends, shown while chips are hidden past them.
    SymbolButton* earlierArrow() const { return m_earlier; }
    SymbolButton* laterArrow() const { return m_later; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildChips();
    void markActive();
    // Scrolls the active chip into view once the strip is laid out anew.
    void revealActiveSoon();
    void revealActive();
    // Shows each arrow while chips are hidden past its end of the strip.
    void placeArrows();
    // Scrolls the next chip hidden past one end into view.
    void scrollToward(bool later);
    // Shows the drop highlights the drag state asks for.
    void followDrag();

    QPointer<TerminalPanel> m_panel;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_strip = nullptr;
    QHBoxLayout* m_stripLayout = nullptr;
    KeyedChildren<QUuid, GroupChip> m_chips;
    SymbolButton* m_maximize = nullptr;
    NewTabGhost* m_ghost = nullptr;
    QWidget* m_insertionBar = nullptr;
    SymbolButton* m_earlier = nullptr;
    SymbolButton* m_later = nullptr;
    bool m_revealPending = false;
};

} // namespace kestro
