#pragma once

#include "platform/Opener.h"

#include <QWidget>

namespace kestro {

class EditorPanes;
class OpenTabs;
class ProjectTree;
class TabBar;

// The upper part of the detail area while a tab is open: the tab bar over
// the editor panes.
class EditorArea : public QWidget {
    Q_OBJECT
public:
    // `projectFolder` gives the window's project folder (empty without one).
    EditorArea(OpenTabs& tabs, const ProjectTree& tree, Opener::Function open = Opener::standard(),
               QWidget* parent = nullptr, std::function<QString()> projectFolder = {});

    TabBar* tabBar() const { return m_tabBar; }
    EditorPanes* panes() const { return m_panes; }

private:
    TabBar* m_tabBar;
    EditorPanes* m_panes;
};

} // namespace kestro
