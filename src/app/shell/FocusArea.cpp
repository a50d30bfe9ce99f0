#include "app/shell/FocusArea.h"

#include "browser/BrowserTab.h"
#include "browser/WebParts.h"

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

namespace kestro::FocusArea {

namespace {

const char kDocumentID[] = "kestroDocumentID";
// Kept on the window whose sidebar was clicked last.
const char kSidebarClicked[] = "kestroSidebarClicked";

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

} // namespace

std::optional<Area> current() {
    bool active = false;
    QWidget* responder = firstResponder(&active);
    if (!active)
        return std::nullopt;
    QWidget* window = QApplication::activeWindow();
    if (!responder)
        return isSidebarClicked(window) ? std::optional(Area::sidebar) : std::nullopt;
    window->setProperty(kSidebarClicked, QVariant());
    if (isFieldEditor(responder))
        return Area::document;
    for (QWidget* w = responder; w; w = w->parentWidget()) {
        if (isTerminal(w))
            return Area::console;
        if (WebParts::isWebView(w) || isEditorText(w))
            return Area::document;
        if (w->inherits("QAbstractItemView") || w->inherits("kestro::SidebarList"))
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
        if (WebParts::isWebView(w)) {
            for (const WorkspaceTab& t : tabs)
                if (t.isBrowser() && WebParts::get().shows(w, *t.browser()))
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

void noteSidebarClick(QWidget* window) {
    if (window)
        window->setProperty(kSidebarClicked, true);
}

bool isSidebarClicked(const QWidget* window) { return window && window->property(kSidebarClicked).toBool(); }

} // namespace kestro::FocusArea
