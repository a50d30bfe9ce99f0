#pragma once

#include "console/PaneStyle.h"
#include "vt/TerminalWidget.h"

#include <QPointer>

#include <functional>

class QMenu;

namespace kestro {

class TerminalSession;

// The terminal view of one console pane: the emulator widget with the
// pane's style (font and theme colours, resolved for the window's light or
// dark appearance), the terminal zoom, a focus callback for clicks and the
// context menu, the pane menu as its context menu, and a grid that holds
// still while a layout motion runs (one reflow when the last one ends). A
// session's shell waits for its view: the view tells the session once it
// shows in a window and the layout has settled.
class KestroTerminalView : public TerminalWidget {
    Q_OBJECT
public:
    static constexpr double kSelectionAlpha = 0.35;

    explicit KestroTerminalView(QWidget* parent = nullptr);

    // A view of a session's terminal that follows the session: its style,
    // hidden while the console is parked (when in a container), the focus
    // the console asks for, and reports of clicks and keyboard focus. The
    // session's view factory.
    static KestroTerminalView* forSession(TerminalSession& session);

    // Called when the user clicks into the view or opens its context menu.
    std::function<void()> onFocus;
    // Supplies the context menu (the pane menu); the terminal's own menu
    // when unset or when it answers none.
    std::function<QMenu*()> contextMenu;

    const PaneStyle& style() const { return m_style; }
    // Re-applies font and colours when the style differs.
    void setStyle(const PaneStyle& style);

    // The font of a style at the current terminal zoom.
    static QFont fontFor(const PaneStyle& style);
    // The style's font at `size`, without the zoom: a named, installed
    // family, else the system's fixed-width font; regular weight.
    static QFont fontAt(const PaneStyle& style, double size);

    // Where a Ctrl+click on a web address in any pane sends it (the
    // application opens it as a browser tab of the project); none before
    // the application sets it.
    static void setLinkOpener(std::function<void(const QUrl&)> opener);

    // Whether a resize is being held (the grid kept while a motion runs).
    bool isFrozen() const { return m_frozen; }

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QMenu* menuForEvent(QContextMenuEvent* event) override;

private:
    void applyFont();
    void applyColors();
    // Tells a session that waits for its view, once the view shows in a
    // shown window and no layout motion runs.
    void reportPlacement();

    PaneStyle m_style;
    // The session followed, told of the keyboard focus.
    QPointer<TerminalSession> m_session;
    bool m_frozen = false;
    bool m_placementAsked = false;
};

} // namespace kestro
