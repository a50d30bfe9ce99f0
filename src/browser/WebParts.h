#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;
class QUrl;
class QWidget;

namespace kestro {

class BrowserTab;
class BrowserTabHost;
class BrowserToolRunner;
struct ChatMedia;

// What of the application runs on the web engine: browser tabs' pages and
// screens, the browser tools, the chat's web views and cards. These parts
// live in a module of their own beside the executable, loaded when first
// asked for, so that a window that shows no web content never loads the
// engine: binding its libraries alone costs more processor time than all
// the rest of a window's start. The rest of the application reaches them
// only through this interface. Main thread only.
class WebParts {
public:
    enum class Edit { undo, redo, cut, copy, paste, selectAll };

    virtual ~WebParts() = default;

    // The parts, loaded on the first call. A module that cannot be loaded
    // (a damaged installation) ends the process with the reason.
    static WebParts& get();
    // The parts when loaded; none before.
    static WebParts* loaded();
    // Called by the parts as they load.
    static void install(WebParts* parts);

    // A tab over a new page; see BrowserTab::make.
    virtual std::shared_ptr<BrowserTab> browserTab(const std::optional<QUrl>& url) = 0;
    // What answers the browser tools for the window's tabs, screenshots
    // drawn from the tabs' views.
    virtual std::unique_ptr<BrowserToolRunner> browserTools(BrowserTabHost& host) = 0;
    // The toolbar and page of a browser tab, for a pane; `projectFolder`
    // gives the window's project folder (empty without one).
    virtual QWidget* browserScreen(BrowserTab& tab, QWidget* parent, std::function<QString()> projectFolder) = 0;

    // The chat's media cards that show web content.
    virtual QWidget* embedCard(const QUrl& url, QWidget* parent) = 0;
    virtual QWidget* webPlayerCard(const QUrl& url, std::optional<int> height, QWidget* parent) = 0;
    virtual QWidget* illustrationCard(const ChatMedia& media, QWidget* parent) = 0;
    // Another item for a card illustrationCard made; nothing for another card.
    virtual void setIllustration(QWidget* card, const ChatMedia& media) = 0;

    // Whether the object is a web view (known without loading the parts:
    // no web view exists before they are loaded).
    static bool isWebView(const QObject* object);
    // Runs an edit command in the page a web view shows.
    virtual void edit(QWidget* view, Edit edit) = 0;
    // Whether a web view shows the tab's page.
    virtual bool shows(const QWidget* view, const BrowserTab& tab) = 0;
};

} // namespace kestro
