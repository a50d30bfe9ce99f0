#include "app/shell/EditorArea.h"

#include "app/shell/EditorPanes.h"
#include "app/shell/TabBar.h"

#include <QVBoxLayout>

namespace kestro {

EditorArea::EditorArea(OpenTabs& tabs, const ProjectTree& tree, Opener::Function open, QWidget* parent,
                       std::function<QString()> projectFolder)
    : QWidget(parent) {
    setObjectName(QStringLiteral("editorArea"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tabBar = new TabBar(tabs, tree, this);
    m_panes = new EditorPanes(tabs, std::move(open), this, std::move(projectFolder));
    layout->addWidget(m_tabBar);
    layout->addWidget(m_panes, 1);
}

} // namespace kestro
