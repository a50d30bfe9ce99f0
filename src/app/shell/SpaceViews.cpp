#include "app/shell/SpaceViews.h"

#include "app/Workspace.h"
#include "kit/Bind.h"
#include "spaces/views/SpaceBackdrop.h"
#include "spaces/views/SpaceIconView.h"

namespace kestro {

void addSpaceViews(RootView::Views& views, Workspace& workspace) {
    views.backdrop = [&workspace](QWidget* parent) {
        auto* backdrop = new SpaceBackdrop(workspace.space(), parent);
        bind(&workspace, &Workspace::spaceChanged, backdrop,
             [backdrop](Workspace& w) { backdrop->setSpace(w.space()); });
        return backdrop;
    };
    // The title row's space icon: the space's icon in its accent, named as
    // the project is, following the space and the folder.
    views.spaceIcon = [&workspace](QWidget* parent) {
        auto* icon = new SpaceIconView(workspace.space().icon, workspace.space().accent(), 24, QString(), parent);
        auto follow = [icon](Workspace& w) {
            const QString folder = w.root() ? w.root()->url() : QString();
            icon->setIcon(w.space().icon, w.space().accent(), w.space().displayName(folder));
        };
        bind(&workspace, &Workspace::spaceChanged, icon, follow);
        QObject::connect(&workspace.projectTree(), &ProjectTree::rootChanged, icon, [icon, &workspace, follow] {
            follow(workspace);
        });
        return icon;
    };
}

} // namespace kestro
