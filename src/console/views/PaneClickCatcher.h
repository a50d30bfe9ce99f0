#pragma once

#include <QWidget>

#include <functional>

namespace kestro {

// Notices every left or right press inside its rectangle without taking it
// from the widgets that handle it: it never receives mouse events itself.
// One application-wide filter serves all catchers; it calls every shown
// catcher whose window got the press and whose rectangle holds it, then
// lets the press go on as usual.
class PaneClickCatcher : public QWidget {
    Q_OBJECT
public:
    explicit PaneClickCatcher(std::function<void()> onClick, QWidget* parent = nullptr);
    ~PaneClickCatcher() override;

    void setOnClick(std::function<void()> onClick) { m_onClick = std::move(onClick); }

private:
    class Monitor;
    std::function<void()> m_onClick;
};

} // namespace kestro
