#pragma once

#include <QMenu>

#include <functional>

namespace kestro {

// The context menu of a project card or row: open (or switch to) the
// project, reveal it in the file manager, copy its full path.
class ProjectMenu : public QMenu {
    Q_OBJECT
public:
    using Revealer = std::function<void(const QString& path)>;

    // `reveal` defaults to the desktop's file manager.
    ProjectMenu(const QString& folder, const QString& name, bool isRunning, std::function<void()> open,
                QWidget* parent = nullptr, Revealer reveal = {});

    // "Switch to " + name when running, else "Open".
    static QString openTitle(const QString& name, bool isRunning);
};

} // namespace kestro
