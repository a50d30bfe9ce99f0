#include "app/WorkspaceTab.h"

#include "browser/BrowserTab.h"
#include "files/EditorDocument.h"

namespace kestro {

WorkspaceTab WorkspaceTab::document(std::shared_ptr<EditorDocument> document) {
    WorkspaceTab tab;
    tab.m_document = std::move(document);
    return tab;
}

WorkspaceTab WorkspaceTab::browser(std::shared_ptr<BrowserTab> browser) {
    WorkspaceTab tab;
    tab.m_browser = std::move(browser);
    return tab;
}

FocusIntent& WorkspaceTab::focusIntent() const {
    return m_document ? m_document->focusIntent() : m_browser->focusIntent();
}

QUuid WorkspaceTab::id() const {
    return m_document ? m_document->id() : m_browser->id();
}

std::optional<QString> WorkspaceTab::sessionToken() const {
    if (m_document)
        return QStringLiteral("file:") + m_document->url();
    if (m_browser->url().isEmpty())
        return std::nullopt;
    // A password in the address stays out of the saved tabs, and so does
    // a huge address.
    const auto address = BrowserTab::savedAddress(m_browser->url());
    return address ? std::optional(QStringLiteral("web:") + *address) : std::nullopt;
}

} // namespace kestro
