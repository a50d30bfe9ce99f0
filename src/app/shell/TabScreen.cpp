#include "app/shell/TabScreen.h"

#include "browser/WebParts.h"
#include "files/views/EditorScreen.h"

#include <QVBoxLayout>

namespace kestro {

TabScreen::TabScreen(const WorkspaceTab& tab, const Opener::Function& open, QWidget* parent,
                     const std::function<QString()>& projectFolder)
    : QWidget(parent), m_tab(tab) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (tab.isDocument())
        m_screen = new EditorScreen(*tab.document(), open, this);
    else
        m_screen = WebParts::get().browserScreen(*tab.browser(), this, projectFolder);
    layout->addWidget(m_screen);
}

TabScreen::~TabScreen() {
    // The screen goes while its tab still lives: this may be the tab's last
    // holder.
    delete m_screen;
}

} // namespace kestro
