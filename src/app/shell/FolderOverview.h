#pragma once

#include <QWidget>

namespace kestro {

class Workspace;

// The editor area while a folder is open and no tab is.
class FolderOverview : public QWidget {
    Q_OBJECT
public:
    explicit FolderOverview(Workspace& workspace, QWidget* parent = nullptr);
};

} // namespace kestro
