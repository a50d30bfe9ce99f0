#pragma once

#include "chat/views/ChatWebContent.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWebEngineView>

#include <functional>
#include <optional>

class QTimer;
class QWebEngineNewWindowRequest;
class QWebEngineProfile;

namespace kestro {

// The one embedded web view of the chat's media cards: HTML pages and
// illustrations, media files only the web engine plays, and video-service
// players. Its background is transparent; a card that passes a height
// callback learns the page's height as the page lays out; links go to new
// browser tabs of the workspace (through the ChatContext's media routes);
// while `passesScroll` is set, the wheel scrolls the transcript around the
// view and never the page.
//
// A card makes one view and hands it its four values again on each change
// (`apply`); the view loads only when the content or the reload token
// changed. Each view has one page for its whole life.
//
// All views share one off-the-record profile of their own. Pages written by
// the agent (local files: pages, illustrations) read files of their own
// folder and below and reach nothing else: no web request, no navigation
// out of the folder but by a link the user clicks, which opens a browser
// tab. No media plays before the user acts, no page dialog ever shows, and
// a page opens a tab only from the user's click.
class ChatWebView : public QWebEngineView {
    Q_OBJECT
public:
    using HeightHandler = std::function<void(double height)>;
    class Coordinator;

    // Without `onHeight` the page never reports a height, whatever a later
    // `apply` hands in.
    ChatWebView(const ChatWebContent& content, bool passesScroll, int reloadToken, HeightHandler onHeight,
                QWidget* parent = nullptr);
    ~ChatWebView() override;

    // Brings the view in line with a card's new values: the same content
    // reloads in place only when the token moved; other content loads
    // afresh.
    void apply(const ChatWebContent& content, bool passesScroll, int reloadToken, HeightHandler onHeight);

    bool passesScroll() const { return m_passesScroll; }
    Coordinator* coordinator() const { return m_coordinator; }

    // Opens the engine's developer tools on this page, in a window of
    // their own (never a debugging port).
    void inspect();

    // The script that reports the page's height, byte for byte.
    static QString sizingScript();
    // The page an embed is shown in, and the address it is loaded on.
    static QString embedPage(const QUrl& playerUrl);
    static QUrl embedBase();
    // How long a web page may go without anything arriving.
    static constexpr int kRequestTimeoutMs = 60000;

    // The profile every chat web view shares.
    static QWebEngineProfile* profile();
    // Whether a page at `pageUrl` may fetch `requestUrl`: anything for web
    // pages; for a local page, its own folder and below, and the addresses
    // allowed for it below.
    static bool allowsRequest(const QUrl& pageUrl, const QUrl& requestUrl);
    // Lets the local page `pageUrl` fetch the one web address `address` too
    // (an illustration of a picture on the web, after the user asked for it).
    static void allowAddress(const QUrl& pageUrl, const QUrl& address);

    // Whether a page element (a video) fills the screen; the view then is
    // a window of its own until the page or Escape ends it.
    bool isShowingFullScreen() const { return m_home.has_value(); }

Q_SIGNALS:
    void fullScreenChanged(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    class Page;
    friend class Coordinator;

    void watchInput(QObject* child);
    void enterFullScreen();
    void leaveFullScreen();
    bool userActedRecently() const;

    Page* m_page;
    Coordinator* m_coordinator;
    bool m_passesScroll;
    // Whether the height script and its handler were installed.
    bool m_reportsHeight;
    QTimer* m_requestTimer;
    // Since the last press of a key or a mouse button over the page.
    QElapsedTimer m_lastInput;
    QPointer<QWebEngineView> m_inspector;
    // Where the view goes back to from full screen.
    struct Home {
        QPointer<QWidget> parent;
        QRect geometry;
        QRegion mask;
        QSize minimumSize;
        QSize maximumSize;
        // Its place in the parent's box layout, if it had one.
        int layoutIndex = -1;
        QMetaObject::Connection parentGone;
    };
    std::optional<Home> m_home;
    // From full screen until the page is back in its card.
    bool m_heightsHeld = false;
};

// What the view last loaded and the card's values it acts on; the page's
// link, window and height decisions.
class ChatWebView::Coordinator : public QObject {
    Q_OBJECT
public:
    explicit Coordinator(QObject* parent) : QObject(parent) {}

    const std::optional<ChatWebContent>& content() const { return m_content; }
    int reloadToken() const { return m_reloadToken; }

    // Records `content` and starts loading it in `view`.
    void load(const ChatWebContent& content, ChatWebView* view);

    // A body the page's height script posted.
    void receiveHeight(const QVariant& body);

    // Whether a navigation of the view may go on; a link the user clicked
    // to another page opens a browser tab instead.
    bool acceptNavigation(ChatWebView* view, const QUrl& url, bool linkClicked, bool isMainFrame);
    // A window.open or a link for a new window: a tab when the user asked.
    void newWindow(ChatWebView* view, QWebEngineNewWindowRequest& request);

private:
    friend class ChatWebView;

    std::optional<ChatWebContent> m_content;
    int m_reloadToken = 0;
    HeightHandler m_onHeight;
};

} // namespace kestro
