#include "app/shell/Placeholders.h"

#include "app/Workspace.h"
#include "kit/Bind.h"
#include "kit/FontSize.h"
#include "platform/PathText.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestro {

namespace {

QLabel* text(const QString& s, double size, bool bold, QWidget* parent) {
    auto* label = new QLabel(s, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setBold(bold);
    label->setFont(FontSize::sized(f, size));
    return label;
}

QPushButton* button(const QString& title, QWidget* parent) {
    auto* b = new QPushButton(title, parent);
    b->setAccessibleName(title);
    return b;
}

// The recent folders, one button each, rebuilt when the list changes.
QWidget* recentList(Workspace& workspace, QWidget* parent) {
    auto* list = new QWidget(parent);
    list->setObjectName(QStringLiteral("recentFolders"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    bind(&workspace, &Workspace::recentFoldersChanged, list, [list, column](Workspace& w) {
        while (QLayoutItem* item = column->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const QString& folder : w.recentFolders()) {
            auto* b = button(PathText::displayName(folder), list);
            b->setToolTip(QFile::decodeName(PathText::bytes(folder)));
            b->setFlat(true);
            QObject::connect(b, &QPushButton::clicked, list, [&w, folder] { w.open(folder); });
            column->addWidget(b);
        }
    });
    return list;
}

QVBoxLayout* centredColumn(QWidget* view) {
    auto* column = new QVBoxLayout(view);
    column->setSpacing(12);
    column->setAlignment(Qt::AlignCenter);
    return column;
}

} // namespace

ProjectsHome::ProjectsHome(Workspace& workspace, QWidget* parent) : QWidget(parent) {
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

FolderOverview::FolderOverview(Workspace& workspace, QWidget* parent) : QWidget(parent) {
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

WelcomeView::WelcomeView(Workspace& workspace, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("welcomeView"));
    auto* column = centredColumn(this);
    column->addWidget(text(QStringLiteral("Open a folder to start writing."), 17, true, this));
    auto* open = button(QStringLiteral("Open Folder…"), this);
    connect(open, &QPushButton::clicked, this, [&workspace] { workspace.presentOpenPanel(); });
    column->addWidget(open, 0, Qt::AlignHCenter);
    column->addWidget(recentList(workspace, this));
    column->addWidget(text(QStringLiteral("You can also drop a folder anywhere on this window."), 12, false, this));
}

} // namespace kestro
