#include "chat/views/ChatWebView.h"

#include "browser/BrowserProfile.h"
#include "browser/PageBridge.h"
#include "browser/WebEngineStart.h"
#include "browser/WebKitTuning.h"
#include "chat/views/ChatContext.h"
#include "platform/Log.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHttpRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWheelEvent>

#include <mutex>

namespace kestro {

namespace {

// The handler the height script posts through.
const QString kSizeHandler = QStringLiteral("kestroSize");

const char kSizingScript[] =
    "(function() {\n"
    "  function post() {\n"
    "    var b = document.body; if (!b) return;\n"
    "    var s = getComputedStyle(b);\n"
    "    var h = Math.max(b.scrollHeight, b.getBoundingClientRect().height) + parseFloat(s.marginTop) + "
    "parseFloat(s.marginBottom);\n"
    "    window.webkit.messageHandlers.kestroSize.postMessage(Math.ceil(h));\n"
    "  }\n"
    "  new ResizeObserver(post).observe(document.documentElement);\n"
    "  if (document.body) new ResizeObserver(post).observe(document.body);\n"
    "  window.addEventListener('load', post);\n"
    "  post();\n"
    "})();";

// The embed page up to the opening quote of the iframe's source, and from
// its closing quote.
const char kEmbedHead[] =
    "<!doctype html><html><head><meta name=\"viewport\" content=\"width=device-width\">\n"
    "<style>html,body{margin:0;height:100%;background:#000}iframe{border:0;width:100%;height:100%}</style>"
    "</head>\n"
    "<body><iframe src=\"";
const char kEmbedTail[] =
    "\" allow=\"autoplay; encrypted-media; fullscreen; picture-in-picture\" allowfullscreen "
    "referrerpolicy=\"strict-origin-when-cross-origin\"></iframe></body></html>";

// A name that resolves nowhere: the embed page only needs an https origin.
const char kEmbedBase[] = "https://kestro-embed.invalid/";

// The engine lets a media file shown as the page start by itself; in every
// frame, media that starts before the user ever acted on the frame is
// paused again at once. It runs apart from the page's scripts, which cannot
// reach it.
const char kPlayGuard[] = R"JS(
(function () {
  addEventListener('play', function (event) {
    var media = event.target;
    var acted = navigator.userActivation && navigator.userActivation.hasBeenActive;
    if (!acted && media && typeof media.pause === 'function') media.pause();
  }, true);
})();
)JS";

// How long after a click or a key a link the page follows counts as the
// user's; a page's own script that navigates later is not.
constexpr qint64 kUserActionMs = 5000;

std::mutex g_chatAllowedLock;
QHash<QUrl, QSet<QUrl>> g_chatAllowed;

// The web requests of local pages beyond their folder rule; navigations are
// the view's to decide.
class ChatRequestGuard final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
            return;
        if (!ChatWebView::allowsRequest(info.firstPartyUrl(), info.requestUrl())) {
            qCInfo(lcChat) << "chat page request blocked" << info.requestUrl().toString() << "from"
                           << info.firstPartyUrl().toString();
            info.block(true);
        }
    }
};

QUrl chatPageKey(const QUrl& url) { return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment); }

bool isAgentWrittenPage(const std::optional<ChatWebContent>& content) {
    return content && content->kind == ChatWebContent::Kind::Page && content->url.isLocalFile();
}

void openChatLinkInTab(const QWidget* view, const QUrl& url) {
    if (const auto open = ChatContext::mediaRoutesOf(view).openBrowserTab)
        open(url);
}

} // namespace

class ChatWebView::Page final : public QWebEnginePage {
public:
    explicit Page(ChatWebView* view) : QWebEnginePage(ChatWebView::profile(), view), m_view(view) {}

    void detach() { m_view = nullptr; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (!m_view)
            return false;
        return m_view->m_coordinator->acceptNavigation(m_view, url, type == NavigationTypeLinkClicked, isMainFrame);
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                  const QString&) override {
        // A page laid out on the whole screen says nothing of its card.
        if (!m_view || !m_view->m_reportsHeight || m_view->m_heightsHeld)
            return;
        const std::optional<QString> body = PageBridge::posted(kSizeHandler, message);
        // A number is short: anything longer is not the script's.
        if (!body || body->size() > 64)
            return;
        const QJsonArray wrapped = QJsonDocument::fromJson(u'[' + body->toUtf8() + u']').array();
        if (wrapped.size() == 1)
            m_view->m_coordinator->receiveHeight(wrapped.first().toVariant());
    }
    // Page dialogs never wait for anyone: answered at once, never shown.
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override { return {}; }
    // New windows become browser tabs (newWindowRequested); no page is made.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    ChatWebView* m_view;
};

QWebEngineProfile* ChatWebView::profile() {
    static QWebEngineProfile* profile = [] {
        WebEngineStart::ensure();
        // No storage name: nothing of these pages stays on disk.
        auto* p = new QWebEngineProfile(QCoreApplication::instance());
        p->setUrlRequestInterceptor(new ChatRequestGuard(p));
        QWebEngineSettings* s = p->settings();
        s->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
        // The browser tabs' rules: the request guard keeps local pages to
        // their folder, a card never takes the keyboard from the composer,
        // and nothing plays before the user acts.
        BrowserProfile::applyPageRules(*s);
        return p;
    }();
    return profile;
}

bool ChatWebView::allowsRequest(const QUrl& pageUrl, const QUrl& requestUrl) {
    if (!pageUrl.isLocalFile())
        return true;
    if (requestUrl.isLocalFile())
        return BrowserProfile::allowsSubresource(pageUrl, requestUrl,
                                                 QFileInfo(pageUrl.toLocalFile()).absolutePath());
    // What the page makes of itself, never fetched.
    const QString scheme = requestUrl.scheme();
    if (scheme == u"data" || scheme == u"blob" || scheme == u"about")
        return true;
    std::lock_guard guard(g_chatAllowedLock);
    const auto found = g_chatAllowed.constFind(chatPageKey(pageUrl));
    return found != g_chatAllowed.cend() && found->contains(requestUrl);
}

void ChatWebView::allowAddress(const QUrl& pageUrl, const QUrl& address) {
    std::lock_guard guard(g_chatAllowedLock);
    g_chatAllowed[chatPageKey(pageUrl)].insert(address);
}

QString ChatWebView::sizingScript() { return QString::fromLatin1(kSizingScript); }

QString ChatWebView::embedPage(const QUrl& playerUrl) {
    // Fully encoded, the address holds no quote that could end the
    // attribute.
    return QString::fromLatin1(kEmbedHead) + playerUrl.toString(QUrl::FullyEncoded) + QString::fromLatin1(kEmbedTail);
}

QUrl ChatWebView::embedBase() { return QUrl(QString::fromLatin1(kEmbedBase)); }

ChatWebView::ChatWebView(const ChatWebContent& content, bool passesScroll, int reloadToken, HeightHandler onHeight,
                         QWidget* parent)
    : QWebEngineView(parent), m_coordinator(new Coordinator(this)), m_passesScroll(passesScroll),
      m_reportsHeight(bool(onHeight)), m_requestTimer(new QTimer(this)) {
    WebKitTuning::apply(profile()->settings());
    m_page = new Page(this);
    QWebEngineScript guard;
    guard.setName(QStringLiteral("kestroPlayGuard"));
    guard.setSourceCode(QString::fromLatin1(kPlayGuard));
    guard.setInjectionPoint(QWebEngineScript::DocumentCreation);
    guard.setWorldId(QWebEngineScript::ApplicationWorld);
    guard.setRunsOnSubFrames(true);
    m_page->scripts().insert(guard);
    if (m_reportsHeight) {
        QWebEngineScript bridge;
        bridge.setName(kSizeHandler);
        bridge.setSourceCode(PageBridge::handlerScript(kSizeHandler));
        bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
        bridge.setWorldId(QWebEngineScript::MainWorld);
        bridge.setRunsOnSubFrames(false);
        m_page->scripts().insert(bridge);
        QWebEngineScript sizing;
        sizing.setName(QStringLiteral("kestroSizing"));
        sizing.setSourceCode(sizingScript());
        sizing.setInjectionPoint(QWebEngineScript::DocumentReady);
        sizing.setWorldId(QWebEngineScript::MainWorld);
        sizing.setRunsOnSubFrames(false);
        m_page->scripts().insert(sizing);
    }
    m_page->setBackgroundColor(Qt::transparent);
    setPage(m_page);
    setAttribute(Qt::WA_TranslucentBackground);

    // The engine has no time-out of its own for a server that takes the
    // request and never answers.
    m_requestTimer->setSingleShot(true);
    m_requestTimer->setInterval(kRequestTimeoutMs);
    connect(m_requestTimer, &QTimer::timeout, m_page, [this] { m_page->triggerAction(QWebEnginePage::Stop); });
    connect(m_page, &QWebEnginePage::loadProgress, this, [this] {
        if (m_requestTimer->isActive())
            m_requestTimer->start();
    });
    connect(m_page, &QWebEnginePage::loadFinished, m_requestTimer, &QTimer::stop);
    connect(m_page, &QWebEnginePage::fullScreenRequested, this, [this](QWebEngineFullScreenRequest request) {
        request.accept();
        if (request.toggleOn())
            enterFullScreen();
        else
            leaveFullScreen();
    });
    connect(m_page, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) { m_coordinator->newWindow(this, request); });

    m_coordinator->m_onHeight = std::move(onHeight);
    m_coordinator->load(content, this);
    m_coordinator->m_reloadToken = reloadToken;
}

ChatWebView::~ChatWebView() {
    delete m_inspector;
    m_requestTimer->stop();
    m_page->detach();
    m_page->scripts().clear();
    m_page->triggerAction(QWebEnginePage::Stop);
}

void ChatWebView::apply(const ChatWebContent& content, bool passesScroll, int reloadToken, HeightHandler onHeight) {
    m_passesScroll = passesScroll;
    m_coordinator->m_onHeight = std::move(onHeight);
    if (m_coordinator->m_content == content) {
        if (reloadToken != m_coordinator->m_reloadToken)
            m_page->triggerAction(QWebEnginePage::Reload);
    } else {
        m_coordinator->load(content, this);
    }
    m_coordinator->m_reloadToken = reloadToken;
}

void ChatWebView::Coordinator::load(const ChatWebContent& content, ChatWebView* view) {
    m_content = content;
    view->m_requestTimer->stop();
    QWebEnginePage* page = view->m_page;
    if (content.kind == ChatWebContent::Kind::Embed) {
        page->setHtml(embedPage(content.url), embedBase());
    } else if (content.url.isLocalFile()) {
        // The engine keeps a file page from every web address unless told
        // otherwise; the request guard then lets through only the addresses
        // allowed for this page.
        bool reachesWeb = false;
        {
            std::lock_guard guard(g_chatAllowedLock);
            reachesWeb = g_chatAllowed.contains(chatPageKey(content.url));
        }
        page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, reachesWeb);
        page->load(content.url);
    } else {
        page->load(QWebEngineHttpRequest(content.url));
        view->m_requestTimer->start();
    }
}

void ChatWebView::Coordinator::receiveHeight(const QVariant& body) {
    const int type = body.typeId();
    if (!m_onHeight || (type != QMetaType::Double && type != QMetaType::Int && type != QMetaType::LongLong))
        return;
    m_onHeight(body.toDouble());
}

bool ChatWebView::Coordinator::acceptNavigation(ChatWebView* view, const QUrl& url, bool linkClicked,
                                                bool isMainFrame) {
    // The engine names a script's navigation a link click too: only one that
    // follows the user's own click or key is taken for theirs.
    if (!linkClicked || !view->userActedRecently()) {
        // Reloads, history moves, forms, scripts and redirects go on; an
        // agent-written page's stay inside its folder.
        if (isMainFrame && isAgentWrittenPage(m_content) && !ChatWebView::allowsRequest(m_content->url, url)) {
            qCInfo(lcChat) << "chat page navigation refused" << url.toString();
            return false;
        }
        return true;
    }
    if (!isMainFrame || url.isEmpty() || !m_content || m_content->kind == ChatWebContent::Kind::Embed)
        return true;
    // An anchor of the page it shows.
    if (url.hasFragment()) {
        const QString current = view->m_page->url().toString(QUrl::FullyEncoded);
        const QString page = current.left(current.indexOf(u'#') < 0 ? current.size() : current.indexOf(u'#'));
        if (url.toString(QUrl::FullyEncoded).startsWith(page))
            return true;
    }
    openChatLinkInTab(view, url);
    return false;
}

void ChatWebView::Coordinator::newWindow(ChatWebView* view, QWebEngineNewWindowRequest& request) {
    // A page opens tabs only when the user asked for one.
    if (!request.isUserInitiated() || request.requestedUrl().isEmpty())
        return;
    openChatLinkInTab(view, request.requestedUrl());
}

bool ChatWebView::userActedRecently() const { return m_lastInput.isValid() && m_lastInput.elapsed() < kUserActionMs; }

void ChatWebView::watchInput(QObject* child) {
    if (child && child->isWidgetType())
        child->installEventFilter(this);
}

bool ChatWebView::event(QEvent* event) {
    // The engine's widget that takes the input comes and goes with the page's
    // renderer.
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished)
        watchInput(static_cast<QChildEvent*>(event)->child());
    // Closing the full-screen window only ends full screen.
    if (event->type() == QEvent::Close && m_home) {
        event->ignore();
        m_page->triggerAction(QWebEnginePage::ExitFullScreen);
        return true;
    }
    return QWebEngineView::event(event);
}

bool ChatWebView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        if (m_home && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            m_page->triggerAction(QWebEnginePage::ExitFullScreen);
            return true;
        }
        m_lastInput.start();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        m_lastInput.start();
        break;
    case QEvent::Wheel:
        if (m_passesScroll) {
            // To the scroll area around the view, the page stays still.
            QWidget* target = parentWidget();
            for (QWidget* w = parentWidget(); w; w = w->parentWidget())
                if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
                    target = area->viewport();
                    break;
                }
            if (target) {
                const auto* wheel = static_cast<QWheelEvent*>(event);
                QWheelEvent passed(target->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                                   wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                                   wheel->phase(), wheel->inverted(), wheel->source());
                QCoreApplication::sendEvent(target, &passed);
            }
            return true;
        }
        break;
    default:
        break;
    }
    return QWebEngineView::eventFilter(watched, event);
}

void ChatWebView::enterFullScreen() {
    if (m_home)
        return;
    // The page stays in this view: the view itself leaves the card for the
    // screen, and comes back.
    QWidget* parent = parentWidget();
    auto* box = parent ? qobject_cast<QBoxLayout*>(parent->layout()) : nullptr;
    m_home = Home{parent, geometry(), mask(), minimumSize(), maximumSize(), box ? box->indexOf(this) : -1, {}};
    // A card that goes takes its view along, also from the screen.
    if (parent)
        m_home->parentGone = connect(parent, &QObject::destroyed, this, [this] {
            hide();
            deleteLater();
        });
    m_heightsHeld = true;
    Q_EMIT fullScreenChanged(true);
    clearMask();
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QScreen* screen = parent ? parent->screen() : this->screen();
    setParent(nullptr);
    // Without a window manager to honour the request, it still covers its
    // screen.
    if (screen)
        setGeometry(screen->geometry());
    showFullScreen();
    activateWindow();
    setFocus();
}

void ChatWebView::leaveFullScreen() {
    if (!m_home)
        return;
    const Home home = *m_home;
    m_home.reset();
    disconnect(home.parentGone);
    if (!home.parent) {
        hide();
        deleteLater();
        return;
    }
    hide();
    setParent(home.parent);
    setMinimumSize(home.minimumSize);
    setMaximumSize(home.maximumSize);
    if (auto* box = qobject_cast<QBoxLayout*>(home.parent->layout()); box && home.layoutIndex >= 0)
        box->insertWidget(std::min(home.layoutIndex, box->count()), this);
    setGeometry(home.geometry);
    if (!home.mask.isEmpty())
        setMask(home.mask);
    show();
    window()->activateWindow();
    // Heights the page posted on the whole screen may still be on their
    // way; a script's answer comes after them.
    m_page->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                          [self = QPointer(this)](const QVariant&) {
                              if (self)
                                  self->m_heightsHeld = false;
                          });
    Q_EMIT fullScreenChanged(false);
}

void ChatWebView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Inspect Element"), this, &ChatWebView::inspect);
    menu->popup(event->globalPos());
}

void ChatWebView::inspect() {
    if (!m_inspector) {
        auto* tools = new QWebEngineView;
        tools->setAttribute(Qt::WA_DeleteOnClose);
        auto* toolsPage = new QWebEnginePage(profile(), tools);
        tools->setPage(toolsPage);
        m_page->setDevToolsPage(toolsPage);
        tools->setWindowTitle(QStringLiteral("Web Inspector"));
        tools->resize(960, 640);
        m_inspector = tools;
    }
    m_inspector->show();
    m_inspector->raise();
    m_inspector->activateWindow();
}

} // namespace kestro
