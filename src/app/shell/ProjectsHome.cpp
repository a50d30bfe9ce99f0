#include "app/shell/ProjectsHome.h"

#include "app/Workspace.h"
#include "app/shell/PlaceholderParts.h"
#include "kit/Bind.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestro {

ProjectsHome::ProjectsHome(Workspace& workspace, QWidget* parent) : QWidget(parent) {
    using namespace PlaceholderParts;
    setObjectName(QStringLiteral("projectsHome"));
    auto* column = centredColumn(this);
    column->addWidget(text(QStringLiteral("Projects"), 22, true, this));
    column->addWidget(recentList(workspace, this));
    auto* open = button(QStringLiteral("Open…"), this);
    connect(open, &QPushButton::clicked, this, [&workspace] { workspace.presentOpenPanel(); });
    column->addWidget(open, 0, Qt::AlignHCenter);
    auto* clear = button(QStringLiteral("Clear Recent"), this);
    connect(clear, &QPushButton::clicked, this, [&workspace] { workspace.clearRecentFolders(); });
    bind(&workspace, &Workspace::recentFoldersChanged, clear,
         [clear](Workspace& w) { clear->setVisible(!w.recentFolders().isEmpty()); });
    column->addWidget(clear, 0, Qt::AlignHCenter);
}

} // namespace kestro
