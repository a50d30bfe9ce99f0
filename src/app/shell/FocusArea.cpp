#include "app/shell/FocusArea.h"

#include "browser/BrowserTab.h"
#include "files/EditorDocument.h"

#include <QApplication>
#include <QLineEdit>
#include <QWebEngineView>
#include <QWidget>

namespace kestro::FocusArea {

bool sidebarClicked = false;

namespace {

const char kDocumentID[] = "kestroDocumentID";

bool isTerminal(const QWidget* w) {
    return w->inherits("kestro::KestroTerminalView") || w->inherits("kestro::ChatComposerTextView");
}
bool isEditorText(const QWidget* w) { return w->inherits("kestro::KestroTextView"); }
bool isFieldEditor(const QWidget* w) { return qobject_cast<const QLineEdit*>(w) != nullptr; }

// The focused widget of the active window; none when no window is active
// or the window itself holds the focus.
QWidget* firstResponder(bool* windowActive) {
    QWidget* window = QApplication::activeWindow();
    *windowActive = window != nullptr;
    if (!window)
        return nullptr;
    QWidget* focus = QApplication::focusWidget();
    return focus && focus->window() == window ? focus : nullptr;
}

QWidget* findTextView(QWidget* root, const QUuid& id) {
    if (isEditorText(root) && root->property(kDocumentID).toUuid() == id)
        return root;
    for (QObject* child : root->children())
        if (auto* w = qobject_cast<QWidget*>(child))
            if (QWidget* found = findTextView(w, id))
                return found;
    return nullptr;
}

} // namespace

std::optional<Area> current() {
    bool active = false;
    QWidget* responder = firstResponder(&active);
    if (!active)
        return std::nullopt;
    if (!responder)
        return sidebarClicked ? std::optional(Area::sidebar) : std::nullopt;
    sidebarClicked = false;
    if (isFieldEditor(responder))
        return Area::document;
    for (QWidget* w = responder; w; w = w->parentWidget()) {
        if (isTerminal(w))
            return Area::console;
        if (qobject_cast<QWebEngineView*>(w) || isEditorText(w))
            return Area::document;
        if (w->inherits("QAbstractItemView"))
            return Area::sidebar;
    }
    return std::nullopt;
}

std::optional<QUuid> focusedTabID(const QList<WorkspaceTab>& tabs) {
    bool active = false;
    QWidget* responder = firstResponder(&active);
    if (!responder)
        return std::nullopt;
    if (isFieldEditor(responder)) {
        for (const WorkspaceTab& t : tabs)
            if (t.isBrowser() && t.browser()->isEditingAddress())
                return t.id();
        return std::nullopt;
    }
    for (QWidget* w = responder; w; w = w->parentWidget()) {
        if (auto* view = qobject_cast<QWebEngineView*>(w)) {
            for (const WorkspaceTab& t : tabs)
                if (t.isBrowser() && t.browser()->webView() == view->page())
                    return t.id();
            return std::nullopt;
        }
        if (isEditorText(w)) {
            const QUuid id = w->property(kDocumentID).toUuid();
            return id.isNull() ? std::nullopt : std::optional(id);
        }
    }
    return std::nullopt;
}

QWidget* textView(const EditorDocument* document) {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (QWidget* found = findTextView(window, document->id()))
            return found;
    return nullptr;
}

void focusTabView(const WorkspaceTab& tab) {
    if (tab.isDocument()) {
        if (QWidget* view = textView(tab.document()))
            view->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (QWidget* window : QApplication::topLevelWidgets())
        for (auto* view : window->findChildren<QWebEngineView*>())
            if (view->page() == tab.browser()->webView()) {
                view->setFocus(Qt::OtherFocusReason);
                return;
            }
}

} // namespace kestro::FocusArea
