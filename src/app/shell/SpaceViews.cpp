#include "app/shell/SpaceViews.h"

#include "app/Workspace.h"
#include "kit/Bind.h"
#include "spaces/views/SpaceBackdrop.h"

namespace kestro {

void addSpaceViews(RootView::Views& views, Workspace& workspace) {
    views.backdrop = [&workspace](QWidget* parent) {
        auto* backdrop = new SpaceBackdrop(workspace.space(), parent);
        bind(&workspace, &Workspace::spaceChanged, backdrop,
             [backdrop](Workspace& w) { backdrop->setSpace(w.space()); });
        return backdrop;
    };
}

} // namespace kestro
