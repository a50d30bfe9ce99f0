#pragma once

#include "console/TerminalPanel.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace kestro {

class ConsolePane;
class InlineRename;
class PaneStylePopover;
class SymbolButton;


// The row above a pane's content: the kind icon, the pane's label (renamed
// in place on a double click), and the view toggle, style and close
// buttons. A click focuses the pane; the row is the pane's drag handle.
class PaneTitleRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 26;

    PaneTitleRow(std::shared_ptr<ConsolePane> pane, TerminalPanel& panel, QWidget* parent = nullptr);

    void setFocusedPane(bool focused);
    bool isRenaming() const { return m_rename != nullptr; }
    void startRename();

    SymbolButton* styleButton() const { return m_style; }
    SymbolButton* closeButton() const { return m_close; }
    // The style editor's popup while the pane's style is being edited.
    PaneStylePopover* stylePopover() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void syncStylePopover();
    void endRename(bool commit, const std::optional<QString>& name);
    QFont labelFont() const;
    QRect labelRect() const;

    std::shared_ptr<ConsolePane> m_pane;
    QPointer<TerminalPanel> m_panel;
    bool m_focused = false;
    bool m_hovering = false;
    SymbolButton* m_toggle = nullptr;
    SymbolButton* m_style = nullptr;
    SymbolButton* m_close = nullptr;
    InlineRename* m_rename = nullptr;
    QPointer<PaneStylePopover> m_stylePopover;
    QPoint m_pressPos;
    bool m_pressed = false;
};

} // namespace kestro
