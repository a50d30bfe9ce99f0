#pragma once

#include <QWidget>

#include <memory>

namespace kestro {

class ConsolePane;
class PaneStyleEditor;

// The style editor in a popup window below a pane's title row, centred on
// it and kept on the screen. Closing it (Escape, a press outside) ends the
// pane's style editing; ending the editing closes it.
class PaneStylePopover : public QWidget {
    Q_OBJECT
public:
    PaneStylePopover(std::shared_ptr<ConsolePane> pane, QWidget* anchor);

    PaneStyleEditor* editor() const { return m_editor; }
    // Places the popup below the anchor and shows it.
    void present();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::shared_ptr<ConsolePane> m_pane;
    QWidget* m_anchor;
    PaneStyleEditor* m_editor;
};

} // namespace kestro
