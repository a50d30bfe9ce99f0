#pragma once

#include <QPointer>
#include <QWidget>

namespace kestro {

class CodeEditor;
class EditorDocument;
class Workspace;

// The window's editor for now: the code editor of the workspace's active
// tab when that tab is a document, otherwise a quiet placeholder.
class ActiveDocumentView : public QWidget {
    Q_OBJECT
public:
    explicit ActiveDocumentView(Workspace& workspace, QWidget* parent = nullptr);

    CodeEditor* editor() const;

private:
    void follow();

    Workspace& m_workspace;
    QWidget* m_placeholder = nullptr;
    QPointer<CodeEditor> m_editor;
    QPointer<EditorDocument> m_shown;
};

} // namespace kestro
