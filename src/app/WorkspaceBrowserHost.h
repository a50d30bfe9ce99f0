#pragma once

#include "browser/BrowserTabHost.h"

namespace kestro {

class Workspace;

// The workspace's tabs, handed to the browser control.
class WorkspaceBrowserHost : public BrowserTabHost {
    Q_OBJECT
public:
    explicit WorkspaceBrowserHost(Workspace& workspace, QObject* parent = nullptr);

    QList<std::shared_ptr<BrowserTab>> browserTabs() const override;
    const BrowserTab* visibleBrowser() const override;
    std::optional<QUuid> activeTabID() const override;
    std::optional<QUuid> splitTabID() const override;
    std::shared_ptr<BrowserTab> openBrowserTab(const QUrl& url) override;
    bool closeTab(const QUuid& id) override;

private:
    Workspace& m_workspace;
};

} // namespace kestro
