#pragma once

#include "console/TerminalPanel.h"

#include <QAbstractButton>
#include <QPointer>

#include <memory>

namespace kestro {

class InlineRename;
class SpringValue;
class SymbolButton;
class TerminalGroup;


// One tab of the console in the header's chip strip: the kind icon, a dot
// in the focused pane's theme colours, the title, the pane count and, under
// the pointer, a close button. A click selects the tab, a double click or
// "Rename Tab…" renames it in place.
class GroupChip : public QAbstractButton {
    Q_OBJECT
public:
    GroupChip(std::shared_ptr<TerminalGroup> group, TerminalPanel& panel, QWidget* parent = nullptr);
    ~GroupChip() override;

    const std::shared_ptr<TerminalGroup>& group() const { return m_group; }
    bool isActive() const { return m_active; }
    void setActive(bool active);
    // The tab's position among the console's tabs.
    qsizetype index() const { return m_index; }
    void setIndex(qsizetype index) { m_index = index; }
    bool isRenaming() const { return m_rename != nullptr; }
    // A pane dragged over the chip would join this tab.
    bool isTargeted() const;
    // How the chip draws now: grown to 1.05 while a pane is dragged over it,
    // at 0.45 opacity while it is the dragged tab; both follow the drag on
    // springs.
    double scale() const;
    double opacity() const;
    void startRename();
    // The widest the chip may be: its title elides to fit (down to a few
    // letters). None by default.
    void setWidthLimit(std::optional<int> limit);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Parts;
    Parts parts() const;
    void refresh();
    // Follows the style of the pane whose theme the chip shows.
    void watchFocusedPane();
    void followDrag();
    void showScale(double ringLevel);
    void select();
    void endRename(bool commit, const std::optional<QString>& name);
    QFont titleFont() const;

    std::shared_ptr<TerminalGroup> m_group;
    QPointer<TerminalPanel> m_panel;
    bool m_active = false;
    qsizetype m_index = 0;
    bool m_hovering = false;
    SymbolButton* m_close = nullptr;
    InlineRename* m_rename = nullptr;
    // Where a left press that may still start a drag went down.
    std::optional<QPoint> m_pressPos;
    // A left press on the chip is held, so its release is a click.
    bool m_pressed = false;
    // 0 to 1: the drop ring's presence, and how far the tab's own drag has
    // faded the chip.
    SpringValue* m_ringLevel = nullptr;
    SpringValue* m_dragLevel = nullptr;
    QMetaObject::Connection m_styleWatch;
    std::optional<int> m_widthLimit;
};

} // namespace kestro
