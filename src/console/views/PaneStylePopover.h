#pragma once

#include "kit/PopoverWindow.h"

#include <memory>

namespace kestro {

class ConsolePane;
class PaneStyleEditor;

// The style editor in a popup below a pane's title row, centred on it (above
// it when the screen has no room below). Closing it (Escape, a press
// outside) ends the pane's style editing; ending the editing closes it.
class PaneStylePopover : public PopoverWindow {
    Q_OBJECT
public:
    PaneStylePopover(std::shared_ptr<ConsolePane> pane, QWidget* anchor);

    PaneStyleEditor* editor() const { return m_editor; }
    // Places the popup below the anchor and shows it.
    void present();

protected:
    QColor edgeColor() const override;
    void hideEvent(QHideEvent* event) override;

private:
    std::shared_ptr<ConsolePane> m_pane;
    PaneStyleEditor* m_editor;
};

} // namespace kestro
