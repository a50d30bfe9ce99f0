#include "app/shell/FolderOverview.h"

#include "app/Workspace.h"
#include "app/shell/PlaceholderParts.h"
#include "kit/Bind.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestro {

FolderOverview::FolderOverview(Workspace& workspace, QWidget* parent) : QWidget(parent) {
    using namespace PlaceholderParts;
    setObjectName(QStringLiteral("folderOverview"));
    auto* column = centredColumn(this);
    auto* name = text(QString(), 22, true, this);
    bind(&workspace.projectTree(), &ProjectTree::rootChanged, name, [name](ProjectTree& tree) {
        name->setText(tree.root() ? QFileInfo(tree.folder()).fileName() : QString());
    });
    column->addWidget(name);
    column->addWidget(text(QStringLiteral("Choose a file from the sidebar, or start a new one."), 13, false, this));
    auto* newFile = button(QStringLiteral("New File…"), this);
    connect(newFile, &QPushButton::clicked, this, [&workspace] { workspace.createFile(); });
    column->addWidget(newFile, 0, Qt::AlignHCenter);
}

} // namespace kestro
