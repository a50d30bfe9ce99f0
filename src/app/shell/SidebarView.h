#pragma once

#include "app/shell/SidebarList.h"

#include <QWidget>

class QVBoxLayout;

namespace kestro {

class Workspace;
class Zoom;

// The left column's content in a project window: the waiting agents on top,
// the list of open tabs and files, and the usage card with whatever the
// window adds below it at the foot.
class SidebarView : public QWidget {
    Q_OBJECT
public:
    SidebarView(Workspace& workspace, Zoom& zoom, SidebarDesktop desktop = SidebarDesktop::live(),
                QWidget* parent = nullptr);

    SidebarList* list() const { return m_list; }
    // Whether the "Empty Folder" notice shows.
    bool showsEmptyNotice() const;
    // Places a view pinned along the top edge, above the list; the list
    // follows its height on a spring.
    void setTop(QWidget* view);
    // Adds a view to the stack pinned along the bottom edge, under what is
    // there (the usage card first, then the space bar).
    void addToFoot(QWidget* view);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeNotice();

    Workspace& m_workspace;
    QVBoxLayout* m_column;
    QVBoxLayout* m_foot;
    SidebarList* m_list;
    QWidget* m_notice;
};

} // namespace kestro
