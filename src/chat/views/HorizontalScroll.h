#pragma once

#include <QScrollArea>

namespace kestro {

// Content wider than the chat scrolls sideways inside this, at its own
// height: tables, code, diffs and tool output. The wheel's sideways turns
// (and Shift with the wheel) scroll it; plain turns pass to the transcript
// around it. Its scroll bar is hidden unless asked for, and then shown only
// while the content is wider than the area.
class HorizontalScroll : public QScrollArea {
    Q_OBJECT
public:
    explicit HorizontalScroll(QWidget* content, QWidget* parent = nullptr);

    void setShowsIndicator(bool shows);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void fit();

    bool m_showsIndicator = false;
};

} // namespace kestro
