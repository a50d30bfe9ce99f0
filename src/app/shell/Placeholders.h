#pragma once

#include <QWidget>

namespace kestro {

class Workspace;

// The window's content while no folder is open: the recent folders to open,
// "Open…" and a way to clear the list.
class ProjectsHome : public QWidget {
    Q_OBJECT
public:
    explicit ProjectsHome(Workspace& workspace, QWidget* parent = nullptr);
};

// The editor area while a folder is open and no tab is.
class FolderOverview : public QWidget {
    Q_OBJECT
public:
    explicit FolderOverview(Workspace& workspace, QWidget* parent = nullptr);
};

// The editor area while neither a tab nor a folder is open.
class WelcomeView : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeView(Workspace& workspace, QWidget* parent = nullptr);
};

} // namespace kestro
