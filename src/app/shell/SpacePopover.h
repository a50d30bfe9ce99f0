#pragma once

#include "kit/PopoverWindow.h"

#include <QPainterPath>

namespace kestro {

class SpaceSettingsView;
class Workspace;

// A popover beside a control, its arrow pointing at the control, that holds
// the space settings. It has the keyboard; it asks to be dismissed
// (dismissRequested) on Escape, on a press anywhere outside it, the control
// it belongs to (`owner`: the space bar, whose own button and double click
// open and close it) and the windows it opened (the colour dialog, the emoji
// picker), and when another application takes the focus.
class SpacePopover : public PopoverWindow {
    Q_OBJECT
public:
    static constexpr int kArrowDepth = 9;
    static constexpr int kArrowWidth = 20;
    static constexpr double kRadius = 12;

    SpacePopover(Workspace& workspace, const QString& folder, bool dark, QWidget* anchor, QWidget* owner);

    SpaceSettingsView* settings() const { return m_settings; }
    // The scheme it is drawn in; a new one redraws it while it is open.
    bool isDark() const { return m_dark; }
    void setDark(bool dark);
    // Places it beside the anchor, on the anchor's screen, shows it and
    // puts the keyboard in the name field.
    void popUp();
    // The outline: the rounded body and, on the side toward the anchor, the
    // arrow whose tip lies at `tipY`.
    static QPainterPath outline(const QSize& size, bool arrowOnLeft, double tipY);

private:
    Workspace& m_workspace;
    QString m_folder;
    SpaceSettingsView* m_settings;
    bool m_dark;
};

} // namespace kestro
