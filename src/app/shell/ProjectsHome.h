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

} // namespace kestro
