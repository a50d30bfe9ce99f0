#include "chat/views/ChatWebView.h"

#include "browser/BrowserProfile.h"
#include "browser/PageBridge.h"
#include "browser/WebEngineStart.h"
#include "browser/WebKitTuning.h"
#include "chat/views/ChatContext.h"
#include "kit/Shades.h"
#include "platform/Log.h"
#include "platform/VisibleText.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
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

#include <algorithm>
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

// How long after a click or a key an address the page's own script chooses
// is put to the user as a question; later ones are refused unasked.
constexpr qint64 kUserActionMs = 5000;

// Watches, apart from the page's scripts, for the user's real activations of
// links (a click, a middle click or Enter on an element with an address): the
// page does not follow one to another document; its address is posted, behind
// the mark, to the view, which opens it in a tab. The page cannot make such
// an activation, reach this script or read the mark.
const char kActivationScript[] = R"JS(
(function () {
  var post = console.debug.bind(console);
  var mark = '\u0001%1\u0001';
  function linkOf(event) {
    var path = event.composedPath();
    for (var i = 0; i < path.length; ++i) {
      var node = path[i];
      if (node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) {
        return node.hasAttribute('href') ? node : null;
      }
    }
    return null;
  }
  function activated(event) {
    if (!event.isTrusted || event.defaultPrevented) return;
    if (event.type === 'auxclick' && event.button !== 1) return;
    var link = linkOf(event);
    if (!link) return;
    var address = link.href;
    var protocol = link.protocol;
    if (protocol !== 'http:' && protocol !== 'https:' && protocol !== 'file:') return;
    var here = location.href.split('#')[0];
    if (address.split('#')[0] === here && address.indexOf('#') >= 0) return;
    event.preventDefault();
    post(mark + address);
  }
  addEventListener('click', activated, true);
  addEventListener('auxclick', activated, true);
})();
)JS";

std::mutex g_chatAllowedLock;
QHash<QUrl, QSet<QUrl>> g_chatAllowed;
// The folder each local page may read (its project), or none: only itself.
QHash<QUrl, QString> g_chatConfinement;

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

// The folder a page that replaces `pageUrl` in its view may read: the same.
QString confinementOf(const QUrl& pageUrl) {
    std::lock_guard guard(g_chatAllowedLock);
    return g_chatConfinement.value(chatPageKey(pageUrl));
}

// A mark no page can guess, for one view's activation posts.
QString activationMark() {
    return QStringLiteral("kestroLink") +
           QString::number(QRandomGenerator::system()->generate64(), 16) +
           QString::number(QRandomGenerator::system()->generate64(), 16);
}

// A line on a plate of the text background, readable over any page or card.
class PlateLine final : public QLabel {
public:
    PlateLine(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
        setContentsMargins(12, 8, 12, 8);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Shades::textBackground(this));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        painter.setPen(Shades::primary(this));
        painter.drawText(contentsRect(), Qt::AlignCenter | Qt::TextWordWrap, text());
    }
};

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
        if (!m_view)
            return;
        if (const std::optional<QString> address = PageBridge::posted(m_view->m_activationMark, message)) {
            m_view->m_coordinator->linkActivated(m_view, QUrl(*address));
            return;
        }
        // A page laid out on the whole screen says nothing of its card.
        if (!m_view->m_reportsHeight || m_view->m_heightsHeld)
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
        return BrowserProfile::allowsSubresource(pageUrl, requestUrl, confinementOf(pageUrl));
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

void ChatWebView::confine(const QUrl& pageUrl, const QString& projectFolder) {
    if (!pageUrl.isLocalFile())
        return;
    QString folder = BrowserProfile::isFileInside(pageUrl.toLocalFile(), projectFolder) ? projectFolder : QString();
    const QUrl key = chatPageKey(pageUrl);
    std::lock_guard guard(g_chatAllowedLock);
    // Shown by chats of two projects, a page keeps to the narrower folder,
    // or to itself.
    const auto known = g_chatConfinement.constFind(key);
    if (known != g_chatConfinement.cend() && *known != folder && !BrowserProfile::isFileInside(folder, *known))
        folder = BrowserProfile::isFileInside(*known, folder) ? *known : QString();
    g_chatConfinement.insert(key, folder);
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
      m_reportsHeight(bool(onHeight)), m_requestTimer(new QTimer(this)), m_activationMark(activationMark()) {
    WebKitTuning::apply(profile()->settings());
    m_page = new Page(this);
    BrowserProfile::refusePermissions(*m_page);
    QWebEngineScript activation;
    activation.setName(QStringLiteral("kestroActivation"));
    activation.setSourceCode(QString::fromLatin1(kActivationScript).arg(m_activationMark));
    activation.setInjectionPoint(QWebEngineScript::DocumentCreation);
    activation.setWorldId(QWebEngineScript::ApplicationWorld);
    activation.setRunsOnSubFrames(false);
    m_page->scripts().insert(activation);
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
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, &ChatWebView::rendererEnded);
    // Any load of the page, the user's or a card's, ends its blank state.
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] {
        if (m_leftBlank)
            m_leftBlank->hide();
    });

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
        confine(content.url, ChatContext::folderOf(view));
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
    // The user's own link activations never come here (the view opens them
    // in tabs); every navigation is the page's.
    if (!isMainFrame || url.isEmpty() || !m_content || m_content->kind == ChatWebContent::Kind::Embed)
        return true;
    if (isAnchorOfShownPage(view, url))
        return true;
    if (isAgentWrittenPage(m_content)) {
        // Its own load and reloads go on, and so do history moves, forms and
        // scripts inside what the page may read; the page that comes keeps
        // to the same.
        const QUrl shown = shownPage(view);
        if (chatPageKey(url) == chatPageKey(shown) || chatPageKey(url) == chatPageKey(m_content->url))
            return true;
        if (url.isLocalFile() && ChatWebView::allowsRequest(shown, url)) {
            confine(url, confinementOf(shown));
            return true;
        }
        qCInfo(lcChat) << "chat page navigation refused" << url.toString();
        askToOpen(view, url);
        return false;
    }
    // A page on the web goes its way in its card; one the engine takes for
    // a link is offered as a tab.
    if (!linkClicked)
        return true;
    askToOpen(view, url);
    return false;
}

QUrl ChatWebView::Coordinator::shownPage(ChatWebView* view) const {
    const QUrl shown = view->m_page->url();
    return shown.isEmpty() || shown.scheme() == u"about" ? m_content->url : shown;
}

bool ChatWebView::Coordinator::isAnchorOfShownPage(ChatWebView* view, const QUrl& url) const {
    return url.hasFragment() &&
           url.adjusted(QUrl::RemoveFragment) == shownPage(view).adjusted(QUrl::RemoveFragment);
}

void ChatWebView::Coordinator::linkActivated(ChatWebView* view, const QUrl& url) {
    if (!url.isValid() || !m_content || m_content->kind == ChatWebContent::Kind::Embed)
        return;
    openChatLinkInTab(view, url);
}

void ChatWebView::Coordinator::newWindow(ChatWebView* view, QWebEngineNewWindowRequest& request) {
    // A link for a new window the user activated is opened as their click;
    // a window the page's script opens is its own choice.
    if (!request.isUserInitiated() || request.requestedUrl().isEmpty())
        return;
    askToOpen(view, request.requestedUrl());
}

void ChatWebView::Coordinator::askToOpen(ChatWebView* view, const QUrl& url) {
    // Only right after the user acted on the page, and one question at a
    // time: a page's script cannot fill the screen with them.
    if (!view->userActedRecently() || m_question || !url.isValid()) {
        qCInfo(lcChat) << "chat page address not opened" << url.toString();
        return;
    }
    view->m_lastInput.invalidate();
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Open in a Browser Tab?"),
                                QStringLiteral("This page asks to open an address of its own choosing."),
                                QMessageBox::NoButton, view->window());
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(VisibleText::escaped(url.toDisplayString()));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* open = box->addButton(QStringLiteral("Open in Tab"), QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, open, url] {
        if (box->clickedButton() == open)
            if (auto* view = qobject_cast<ChatWebView*>(parent()))
                openChatLinkInTab(view, url);
    });
    m_question = box;
    box->open();
}

void ChatWebView::rendererEnded(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
    if (status == QWebEnginePage::NormalTerminationStatus)
        return;
    const bool again = m_crashReload.isValid() && m_crashReload.elapsed() < kCrashLoopMs;
    qCWarning(lcChat) << "chat page renderer ended" << status << exitCode << "page" << m_page->url().toString()
                      << (again ? "again soon after reloading; left blank" : "; reloading");
    if (again) {
        if (!m_leftBlank)
            m_leftBlank = new PlateLine(QString::fromLatin1(kLeftBlankText), this);
        placeLeftBlankLine();
        m_leftBlank->show();
        m_leftBlank->raise();
        return;
    }
    m_crashReload.start();
    // Not from inside the engine's own report of the end.
    QTimer::singleShot(0, this, &ChatWebView::reloadAfterCrash);
}

void ChatWebView::reloadAfterCrash() {
    const std::optional<ChatWebContent>& content = m_coordinator->content();
    if (!content)
        return;
    // An embed is a document of its own making, and a page that never
    // showed has nothing to reload: both load afresh.
    if (content->kind == ChatWebContent::Kind::Embed || m_page->url().isEmpty() ||
        m_page->url().scheme() == u"about") {
        m_coordinator->load(*content, this);
        return;
    }
    m_page->triggerAction(QWebEnginePage::Reload);
    if (!content->url.isLocalFile())
        m_requestTimer->start();
}

void ChatWebView::placeLeftBlankLine() {
    if (!m_leftBlank)
        return;
    const int width = std::max(0, std::min(this->width() - 16, 360));
    const int height = std::min(this->height(), m_leftBlank->heightForWidth(width));
    m_leftBlank->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void ChatWebView::resizeEvent(QResizeEvent* event) {
    QWebEngineView::resizeEvent(event);
    placeLeftBlankLine();
}

bool ChatWebView::userActedRecently() const { return m_lastInput.isValid() && m_lastInput.elapsed() < kUserActionMs; }

void ChatWebView::watchInput(QObject* child) {
    if (child && child->isWidgetType())
        child->installEventFilter(this);
}

bool ChatWebView::event(QEvent* event) {
    // The engine's widget that takes the input comes and goes with the page's
    // renderer.
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) {
        watchInput(static_cast<QChildEvent*>(event)->child());
        // Over the engine's widget, which comes with each renderer.
        if (m_leftBlank && static_cast<QChildEvent*>(event)->child() != m_leftBlank)
            m_leftBlank->raise();
    }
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
