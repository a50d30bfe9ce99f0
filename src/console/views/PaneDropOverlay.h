#pragma once

#include "console/ConsoleDrag.h"
#include "console/TerminalPanel.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace kestro {

class ConsolePane;
class SpringValue;
class TerminalGroup;

// The drop area over a whole pane view. It exists only while a console drag
// is under way (otherwise every event reaches the terminal or chat below)
// and shows the half of the pane the dragged pane would land on, with a bar
// along that half's outer edge.
class PaneDropOverlay : public QWidget {
    Q_OBJECT
public:
    PaneDropOverlay(std::shared_ptr<ConsolePane> pane, std::shared_ptr<TerminalGroup> group, TerminalPanel& panel,
                    QWidget* paneView);

    // The side highlighted now, none when the drop would not land here.
    std::optional<DropEdge> dropEdge() const;
    // How present the highlight is (0 to 1) and which half it covers (0 the
    // leading, 1 the trailing): it fades in and out and slides across on
    // the drag's spring.
    double highlight() const;
    double side() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void followTarget();

    std::shared_ptr<ConsolePane> m_pane;
    std::shared_ptr<TerminalGroup> m_group;
    QPointer<TerminalPanel> m_panel;
    SpringValue* m_level = nullptr;
    SpringValue* m_side = nullptr;
};

} // namespace kestro
