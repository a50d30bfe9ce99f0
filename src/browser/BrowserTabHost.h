#pragma once

#include <QList>
#include <QObject>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

namespace kestro {

class BrowserTab;

// The window's tabs as the browser tools see them: its browser tabs, which
// of them are on screen, and opening and closing one. The application hands
// the browser control one for the window's workspace.
class BrowserTabHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The browser tabs in tab-strip order.
    virtual QList<std::shared_ptr<BrowserTab>> browserTabs() const = 0;
    // The browser tab on screen, if any.
    virtual const BrowserTab* visibleBrowser() const = 0;
    virtual std::optional<QUuid> activeTabID() const = 0;
    virtual std::optional<QUuid> splitTabID() const = 0;
    // Opens a browser tab at `url` as the active tab, without moving the
    // keyboard focus; null when no tab opened.
    virtual std::shared_ptr<BrowserTab> openBrowserTab(const QUrl& url) = 0;
    // Closes the tab with this id; false when there is none.
    virtual bool closeTab(const QUuid& id) = 0;

Q_SIGNALS:
    // A tab was opened, closed or moved.
    void tabsChanged();
};

} // namespace kestro
