#include "app/shell/ActiveDocumentView.h"

#include "app/Workspace.h"
#include "files/EditorDocument.h"
#include "files/views/CodeEditor.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestro {

ActiveDocumentView::ActiveDocumentView(Workspace& workspace, QWidget* parent)
    : QWidget(parent), m_workspace(workspace) {
    setObjectName(QStringLiteral("Editor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(tr("No Document"), this);
    label->setAccessibleName(tr("No Document"));
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false);
    m_placeholder = label;
    layout->addWidget(label);
    connect(&workspace, &Workspace::activeTabIDChanged, this, &ActiveDocumentView::follow);
    connect(&workspace, &Workspace::tabsChanged, this, &ActiveDocumentView::follow);
    follow();
}

CodeEditor* ActiveDocumentView::editor() const { return m_editor; }

void ActiveDocumentView::follow() {
    const std::optional<WorkspaceTab> tab = m_workspace.activeTab();
    EditorDocument* document = tab && tab->isDocument() ? tab->document() : nullptr;
    if (document == m_shown && (document == nullptr) == (m_editor == nullptr))
        return;
    delete m_editor;
    m_shown = document;
    m_placeholder->setVisible(document == nullptr);
    if (document) {
        m_editor = new CodeEditor(*document, this);
        layout()->addWidget(m_editor);
    }
}

} // namespace kestro
