#pragma once

#include "chat/views/ChatWebContent.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWebEngineView>

#include <functional>
#include <optional>

class QLabel;
class QMessageBox;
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
// All views share one off-the-record profile of their own. A local page
// (pages, illustrations) inside the chat's project reads the project's
// files; any other reads only its own file. It reaches nothing else: no web
// request, no navigation out of what it may read. A link the user activates
// (a real click or key, never the page's script) opens a browser tab; an
// address the page's script chooses right after the user acted (a
// navigation, a window) is put to the user as a question first, and later
// ones are refused. No media plays before the user acts and no page dialog
// ever shows.
//
// All local pages share one renderer process, so its end blanks every page
// at once: each page then loads again by itself, once. A page whose
// renderer ends again soon after such a reload is left blank with a line
// that says so, until it is loaded again (its "Reload", a new token or new
// content).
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
    // How soon after a reload of its own a renderer's end leaves the page
    // blank instead of reloading it again.
    static constexpr int kCrashLoopMs = 60000;
    // The line over a page left blank.
    static constexpr const char* kLeftBlankText = "This page crashed again and was left blank.";

    // The profile every chat web view shares.
    static QWebEngineProfile* profile();
    // Whether a page at `pageUrl` may fetch `requestUrl`: anything for web
    // pages; for a local page, its own folder and below, and the addresses
    // allowed for it below.
    static bool allowsRequest(const QUrl& pageUrl, const QUrl& requestUrl);
    // Lets the local page `pageUrl` fetch the one web address `address` too
    // (an illustration of a picture on the web, after the user asked for it).
    static void allowAddress(const QUrl& pageUrl, const QUrl& address);
    // Keeps the local page `pageUrl`, shown in a chat of `projectFolder`, to
    // that folder when it is inside it, and else to the page's own file (a
    // page never confined reads only itself). Shown by chats of two
    // projects, a page keeps to the narrower rule.
    static void confine(const QUrl& pageUrl, const QString& projectFolder);

    // Whether a page element (a video) fills the screen; the view then is
    // a window of its own until the page or Escape ends it.
    bool isShowingFullScreen() const { return m_home.has_value(); }

    // The line over the page once it was left blank; none before.
    QLabel* leftBlankLine() const { return m_leftBlank; }

Q_SIGNALS:
    void fullScreenChanged(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    class Page;
    friend class Coordinator;

    void watchInput(QObject* child);
    void enterFullScreen();
    void leaveFullScreen();
    bool userActedRecently() const;
    void rendererEnded(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);
    void reloadAfterCrash();
    void placeLeftBlankLine();

    // The line over a page left blank. First of the members: children come
    // (and are seen by event()) while the others are still being made.
    QLabel* m_leftBlank = nullptr;
    Page* m_page;
    Coordinator* m_coordinator;
    bool m_passesScroll;
    // Whether the height script and its handler were installed.
    bool m_reportsHeight;
    QTimer* m_requestTimer;
    // Since the last press of a key or a mouse button over the page; spent
    // by a question.
    QElapsedTimer m_lastInput;
    // What the view's activation script posts behind.
    QString m_activationMark;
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
    // Since the page last loaded again by itself after its renderer ended.
    QElapsedTimer m_crashReload;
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

    // Whether a navigation of the page may go on; one out of what the page
    // may read is put to the user (askToOpen) instead.
    bool acceptNavigation(ChatWebView* view, const QUrl& url, bool linkClicked, bool isMainFrame);
    // A window the page's script opened: put to the user when the user
    // asked for a window.
    void newWindow(ChatWebView* view, QWebEngineNewWindowRequest& request);
    // A link the user activated: a browser tab.
    void linkActivated(ChatWebView* view, const QUrl& url);
    // The question before an address the page chose opens in a tab; none
    // unless the user just acted on the page, and none while one shows.
    void askToOpen(ChatWebView* view, const QUrl& url);

private:
    friend class ChatWebView;

    QUrl shownPage(ChatWebView* view) const;
    bool isAnchorOfShownPage(ChatWebView* view, const QUrl& url) const;

    std::optional<ChatWebContent> m_content;
    int m_reloadToken = 0;
    HeightHandler m_onHeight;
    QPointer<QMessageBox> m_question;
};

} // namespace kestro
