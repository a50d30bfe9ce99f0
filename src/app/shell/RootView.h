#pragma once

#include "app/shell/DetailView.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QMimeData;
class QStackedLayout;

namespace kestro {

class Defaults;
class Follower;
class KeptTextNotice;
class SidebarColumn;
class SidebarEdge;
class TitleRow;
class Workspace;
enum class SpaceAppearance;

// The whole content of the main window. With no folder open it shows the
// projects home; with one open, the project layout: the space's backdrop
// behind the sidebar column (while shown) and, beside it, the title row over
// the detail card. It tints the window with the space's colour, gives the
// window the space's appearance, and opens what is dropped on it.
class RootView : public QWidget {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*(QWidget* parent)>;
    // The views the layout places; any left empty gets a plain stand-in.
    struct Views {
        Factory projectsHome;
        Factory backdrop;
        Factory sidebar;
        Factory spaceIcon;
        Factory attentionPill;
        DetailView::Views detail;
    };

    // `windowSettings` is the running bundle's own settings domain.
    RootView(Workspace& workspace, Defaults& windowSettings, Views views, QWidget* parent = nullptr);

    // The appearance the window takes: the space's with a folder open
    // (none follows the desktop), dark without a folder (the home).
    static std::optional<bool> preferredAppearance(bool folderOpen, SpaceAppearance appearance);
    // The path a drop opens: its first URL when that is a local file; none
    // for anything else.
    static std::optional<QString> droppedPath(const QMimeData* data);

    bool isProjectShown() const;
    SidebarColumn* sidebarColumn() const { return m_column; }
    SidebarEdge* sidebarEdge() const { return m_edge; }
    TitleRow* titleRow() const { return m_titleRow; }
    DetailView* detailView() const { return m_detail; }
    // Where the text the last run could not save was kept; hidden once seen.
    KeptTextNotice* keptTextNotice() const { return m_keptText; }
    QWidget* card() const { return m_card; }
    // How far the sidebar column is in: 1 shown, 0 gone, between while it
    // slides in or out.
    double sidebarShown() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyRoot();
    void applyAppearance();
    void setDropTargeted(bool targeted);
    void layOutProject();
    void slideSidebar();

    Workspace& m_workspace;
    Defaults& m_settings;
    Views m_views;
    QStackedLayout* m_pages;
    QWidget* m_home = nullptr;
    QWidget* m_project;
    QWidget* m_backdrop = nullptr;
    QWidget* m_shadow = nullptr;
    SidebarColumn* m_column = nullptr;
    SidebarEdge* m_edge = nullptr;
    TitleRow* m_titleRow = nullptr;
    DetailView* m_detail = nullptr;
    KeptTextNotice* m_keptText = nullptr;
    QWidget* m_card = nullptr;
    QWidget* m_dropHighlight;
    Follower* m_sidebar;
    std::optional<QPointF> m_movePress;
};

} // namespace kestro
