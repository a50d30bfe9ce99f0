#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class QAbstractButton;

namespace kestro {

// The frameless main window's own chrome: close, minimise and maximise
// buttons in the top 52-pixel band (the first at x = 20, 6 pixels apart,
// vertically centred), hidden while the window is full screen, and thin
// grips along the edges and corners that resize the window.
class WindowChrome : public QObject {
    Q_OBJECT
public:
    static constexpr int kBandHeight = 52;
    static constexpr int kFirstButtonX = 20;
    static constexpr int kButtonGap = 6;
    static constexpr int kButtonSize = 14;
    static constexpr int kGrip = 5;

    explicit WindowChrome(QWidget* window);

    // Keeps the buttons and grips in place; called on every change of the
    // window's size or state, and when content was added over them.
    void position();
    QAbstractButton* closeButton() const { return m_buttons[0]; }
    QAbstractButton* maximizeButton() const { return m_buttons[2]; }

    // Toggles between maximised and normal.
    static void toggleMaximized(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    QAbstractButton* m_buttons[3];
    QList<QWidget*> m_grips;
};

} // namespace kestro
