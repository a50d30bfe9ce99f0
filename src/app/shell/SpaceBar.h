#pragma once

#include <QPointer>
#include <QWidget>

namespace kestro {

class SpaceIconView;
class SpacePopover;
class SpaceSymbolButton;
class Workspace;

// The project's own row at the foot of the sidebar: its space icon, its
// name and the button that opens the space settings. The settings are open
// exactly while Workspace::isEditingSpace() is true: the button toggles it,
// a double click on the bar sets it, and closing the settings clears it.
// With no folder open the bar is hidden.
class SpaceBar : public QWidget {
    Q_OBJECT
public:
    explicit SpaceBar(Workspace& workspace, QWidget* parent = nullptr);
    ~SpaceBar() override;

    SpaceSymbolButton* settingsButton() const { return m_button; }
    QString shownName() const;
    // The settings popover while it is open.
    SpacePopover* popover() const;
    // Whether the button shows its fill (hovered, or the settings open).
    bool buttonShowsFill() const;
    // The scheme the settings are drawn in: the window's own when the root
    // layout handed one over, else the bar's.
    bool settingsSchemeIsDark() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void followEditing();

    Workspace& m_workspace;
    SpaceIconView* m_icon;
    class MiddleElidedLabel* m_name;
    SpaceSymbolButton* m_button;
    QPointer<SpacePopover> m_popover;
    bool m_following = false;
};

} // namespace kestro
