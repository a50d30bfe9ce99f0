/*
 * Gives browser code a view of the workspace's tabs: it picks the browsers out of OpenTabs, opens
 * and closes tabs there, and keeps no list of its own. The workspace is held by reference and must
 * outlive this object.
 */
#include "app/WorkspaceBrowserHost.h"

#include "app/Workspace.h"
#include "app/WorkspaceTab.h"

namespace kestro {

WorkspaceBrowserHost::WorkspaceBrowserHost(Workspace& workspace, QObject* parent)
    : BrowserTabHost(parent), m_workspace(workspace) {
    connect(&workspace.openTabs(), &OpenTabs::countChanged, this, &BrowserTabHost::tabsChanged);
}

QList<std::shared_ptr<BrowserTab>> WorkspaceBrowserHost::browserTabs() const {
    QList<std::shared_ptr<BrowserTab>> list;
    for (const WorkspaceTab& tab : m_workspace.openTabs().tabs())
        if (tab.isBrowser())
            list << tab.sharedBrowser();
    return list;
}

const BrowserTab* WorkspaceBrowserHost::visibleBrowser() const { return m_workspace.visibleBrowser(); }

std::optional<QUuid> WorkspaceBrowserHost::activeTabID() const { return m_workspace.openTabs().activeTabID(); }

std::optional<QUuid> WorkspaceBrowserHost::splitTabID() const { return m_workspace.openTabs().splitTabID(); }

std::shared_ptr<BrowserTab> WorkspaceBrowserHost::openBrowserTab(const QUrl& url) {
    m_workspace.openTabs().openBrowserTab(url);
    // The new tab is found as the active one, so this relies on opening having activated it;
    // otherwise the result is null.
    const auto active = m_workspace.openTabs().activeTab();
    if (!active || !active->isBrowser())
        return nullptr;
    return active->sharedBrowser();
}

bool WorkspaceBrowserHost::closeTab(const QUuid& id) {
    const auto tab = m_workspace.openTabs().tab(id);
    if (!tab)
        return false;
    m_workspace.openTabs().close(*tab);
    // True means that the id was found and the close was requested.
    return true;
}

} // namespace kestro
