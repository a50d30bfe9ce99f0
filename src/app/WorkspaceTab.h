#pragma once

#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace kestro {

class BrowserTab;
class EditorDocument;
class FocusIntent;

// One tab of the window's detail area: an editor document or a browser tab.
// Copies share the payload. Two tabs with the same id are the same tab.
class WorkspaceTab {
public:
    static WorkspaceTab document(std::shared_ptr<EditorDocument> document);
    static WorkspaceTab browser(std::shared_ptr<BrowserTab> browser);

    bool isDocument() const { return m_document != nullptr; }
    bool isBrowser() const { return m_browser != nullptr; }
    EditorDocument* document() const { return m_document.get(); }
    BrowserTab* browser() const { return m_browser.get(); }
    const std::shared_ptr<BrowserTab>& sharedBrowser() const { return m_browser; }

    QUuid id() const;
    // The wish that the view showing the tab take the keyboard focus: its
    // document's or its page's.
    FocusIntent& focusIntent() const;
    // How the saved session names the tab: "file:" and the document's path,
    // or "web:" and the page's address; none for a browser tab that shows
    // its start page.
    std::optional<QString> sessionToken() const;
    bool sameKind(const WorkspaceTab& other) const { return isDocument() == other.isDocument(); }

private:
    WorkspaceTab() = default;
    std::shared_ptr<EditorDocument> m_document;
    std::shared_ptr<BrowserTab> m_browser;
};

} // namespace kestro
