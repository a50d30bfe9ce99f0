#pragma once

#include <QPixmap>
#include <QWidget>

#include <functional>

class QKeyEvent;

namespace kestro {

// The window of the tray item's panel: frameless and above other windows.
// It takes the keyboard when it opens and closes when the keyboard goes to
// another window (a click elsewhere, another application). Under a compositor it is a translucent dark rounded
// plate; without one an opaque plate whose corners a mask cuts. One edge
// stays where the opening put it (the top, or the bottom when the panel
// grows upward from a tray at the bottom) while the height follows the
// content. Keys go to `onKey` before the focused field, except while an
// input method composes text there. While it shows it filters the whole
// application: it then has the keyboard, so the keys and input-method events
// passing are its own, met whichever widget of its content has the focus,
// however often the content is rebuilt.
class MenuBarPanelWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCornerRadius = 16;

    MenuBarPanelWindow();
    ~MenuBarPanelWindow() override;

    // The content, filling the window.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    // Places the window at `topLeft` with the width `width` and its current
    // height, and keeps that top edge (or, growing upward, the bottom edge)
    // through later changes of height.
    void anchor(const QPoint& topLeft, int width, bool growsUp);
    // The content wants `height`: the window follows, keeping its anchored
    // edge. Changes under one pixel are ignored.
    void followHeight(int height);
    int anchoredEdge() const { return m_anchorEdge; }
    bool growsUp() const { return m_growsUp; }

    // Takes a key typed anywhere in the window; true when it was consumed.
    std::function<bool(QKeyEvent&)> onKey;
    // The window went out of sight, whatever closed it.
    std::function<void()> onHidden;

    // Whether an input method is composing text in the window.
    bool isComposing() const { return m_composing; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool holds(QObject* object) const;
    void updateShape();

    QWidget* m_content = nullptr;
    QPixmap m_plate;
    int m_anchorEdge = 0;
    bool m_growsUp = false;
    bool m_composing = false;
    bool m_hadFocus = false;
    bool m_composited = false;
};

} // namespace kestro
