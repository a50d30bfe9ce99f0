#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QMenu;

namespace kestro {

class KestroTerminalView;

// A pane's place for its session's long-lived terminal view: an empty
// container that takes the view in and pins it to its edges. Showing the
// view here moves it from wherever it was; it is never made anew and its
// process never restarts. When the container goes while it still holds the
// view, it hands the view back, hidden and without a parent, for the next
// host to take.
class TerminalHost : public QWidget {
    Q_OBJECT
public:
    TerminalHost(KestroTerminalView* view, std::function<QMenu*()> menu, QWidget* parent = nullptr);
    ~TerminalHost() override;

    KestroTerminalView* view() const { return m_view; }
    // Takes the view in again when another container holds it (or none),
    // and hands it the current menu function either way.
    void update(std::function<QMenu*()> menu);
    bool holdsView() const;

private:
    void embed();

    QPointer<KestroTerminalView> m_view;
    std::function<QMenu*()> m_menu;
};

} // namespace kestro
