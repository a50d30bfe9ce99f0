#pragma once

#include <QAbstractButton>
#include <QWidget>

namespace kestro {

class Workspace;

// The small button that shows and hides the sidebar. It stands in the title
// row while the sidebar is hidden and in the sidebar column while it is shown.
class SidebarToggle : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSize = 28;
    explicit SidebarToggle(Workspace& workspace, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Workspace& m_workspace;
};

// The 52-pixel band at the top of a project window: the project's name, its
// space icon and the folder's context menu; while the sidebar is hidden, also
// the room for the window's buttons, the sidebar toggle and the attention pill.
class TitleRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 52;
    static constexpr int kButtonRoom = 78;

    // `spaceIcon` and `attentionPill` are the views the row places (either
    // may be null); the row takes them over.
    TitleRow(Workspace& workspace, QWidget* spaceIcon, QWidget* attentionPill, QWidget* parent = nullptr);

    // The project's name as the row shows it.
    QString projectName() const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void refresh();

    Workspace& m_workspace;
    QWidget* m_room;
    SidebarToggle* m_toggle;
    QWidget* m_toggleBox;
    class ProjectNameLabel* m_name;
    QWidget* m_pill;
};

} // namespace kestro
