#pragma once

#include "chat/views/ChatSurface.h"
#include "console/TerminalPanel.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace kestro {

class ConsolePane;
class PaneTitleRow;
class TerminalGroup;
class TerminalHost;


// One pane of the shown tab: its title row above its content, the hosted
// terminal view of a terminal pane or the chat view of a chat pane, on the
// pane theme's background. The unfocused panes of a split tab are dimmed.
class PaneView : public QWidget {
    Q_OBJECT
public:
    PaneView(std::shared_ptr<ConsolePane> pane, std::shared_ptr<TerminalGroup> group, TerminalPanel& panel,
             QWidget* parent = nullptr);
    ~PaneView() override;

    const std::shared_ptr<ConsolePane>& pane() const { return m_pane; }
    const std::shared_ptr<TerminalGroup>& group() const { return m_group; }
    PaneTitleRow* titleRow() const { return m_title; }
    TerminalHost* host() const { return m_host; }
    QWidget* content() const { return m_content; }

    void setState(bool isFocused, bool isSplit);
    // The opacity the pane is drawn at: 0.45 while dragged, else 1 when
    // focused or alone, 0.72 when an unfocused pane of a split tab.
    double opacity() const;
    // What a chat pane hands its chat view: the theme's background, the
    // terminal zoom and the style's size over the default size.
    ChatSurface chatSurface() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildContent();
    void applyTheme();

    std::shared_ptr<ConsolePane> m_pane;
    std::shared_ptr<TerminalGroup> m_group;
    QPointer<TerminalPanel> m_panel;
    PaneTitleRow* m_title = nullptr;
    QWidget* m_content = nullptr;
    TerminalHost* m_host = nullptr;
    QWidget* m_shade = nullptr;
    bool m_focused = false;
    bool m_split = false;
};

} // namespace kestro
