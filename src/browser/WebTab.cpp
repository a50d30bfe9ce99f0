#include "browser/WebTab.h"

#include "browser/BrowserConsole.h"
#include "browser/BrowserProfile.h"
#include "browser/RendererEnded.h"
#include "browser/WebKitTuning.h"
#include "platform/Log.h"
#include "platform/VisibleText.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QHostAddress>
#include <QPointer>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include <csignal>
#include <utility>

#include <unistd.h>

namespace kestro {

namespace {

// What shows a page's file chooser (see setFileChooser): made on first
// use, as the views may hand theirs in before this file's globals are.
WebTab::FileChooser& fileChooser() {
    static WebTab::FileChooser chooser;
    return chooser;
}

// Chromium's code for a load cancelled by a newer one.
constexpr int kAbortedError = -3;

// How long a load asked for may go without receiving anything.
constexpr std::chrono::seconds kRequestTimeout{60};
const char kTimedOut[] = "The request timed out.";

// How long a navigation waits for the end of a stopped load at most.
constexpr std::chrono::seconds kStopEndWait{3};

// How long a renderer that was ended may take to be reported gone before
// the page loads again all the same.
constexpr std::chrono::seconds kRendererEndWait{3};
const char kRendererEnded[] = "The process that showed this page ended.";

// How long after a load of an empty tab was cut short the engine may take to
// report it as a download.
constexpr std::chrono::seconds kDownloadWait{1};

// The shortest time between two titles, or two addresses, of a page's that
// the tab shows.
constexpr std::chrono::milliseconds kChangeSpacing{250};

// How often a page is asked for a sign of life, and how long it may take to
// give one before it reads as not responding: a script that never yields
// holds its renderer, and the page shows its last picture for ever. A page
// only busy for a while (or a machine only slow) gets as long as browsers
// give a page before they call it unresponsive.
constexpr std::chrono::seconds kResponseCheck{2};
constexpr std::chrono::seconds kResponseWait{15};
const char kNotResponding[] = "This page isn\u2019t responding. Try again to end what it runs and load it again.";

// The engine's own pages: some of them end or stall the process that asks
// for them on purpose (a crash of the graphics thread, a hang), and the
// engine's process is this one. None is part of what the tab shows.
const char kEnginePage[] = "This browser doesn\u2019t open the web engine\u2019s own pages.";

bool isEnginePage(const QUrl& url) {
    static const QStringList schemes = {QStringLiteral("chrome"), QStringLiteral("chrome-untrusted"),
                                        QStringLiteral("chrome-error"), QStringLiteral("devtools")};
    // Showing a page's source loads the page.
    if (url.scheme().compare(QStringLiteral("view-source"), Qt::CaseInsensitive) == 0)
        return isEnginePage(QUrl(url.path()));
    return schemes.contains(url.scheme().toLower());
}

// The tabs alive, whose pages may share a renderer.
QList<WebTab*>& liveTabs() {
    static QList<WebTab*> tabs;
    return tabs;
}

// Whether the engine takes two addresses for one site, whose pages share a
// renderer: the same scheme and host, or host names that end in the same
// two labels (the engine's own test knows the registries; one too many
// matched costs only a page that was held by a script anyway).
bool sameSite(const QUrl& a, const QUrl& b) {
    if (a.scheme().compare(b.scheme(), Qt::CaseInsensitive) != 0)
        return false;
    const QString hostA = a.host().toLower();
    const QString hostB = b.host().toLower();
    if (hostA == hostB)
        return true;
    const auto isName = [](const QString& host) { return !host.isEmpty() && QHostAddress(host).isNull(); };
    const auto lastTwo = [](const QString& host) { return host.section(u'.', -2); };
    return isName(hostA) && isName(hostB) && hostA.contains(u'.') && lastTwo(hostA) == lastTwo(hostB);
}

// What the engine makes of an address it refuses to load: one too long
// for it, or one a page may not open.
const char kRefusedAddress[] = "about:blank#blocked";

// The notices' words for an address: cut short and with what would hide in
// it written out, as the address is the page's.
QString noticeAddress(const QUrl& url) {
    constexpr qsizetype kLongestNoticeAddress = 120;
    const QString address = BrowserTab::addressOf(url);
    const QString cut = address.size() > kLongestNoticeAddress
                            ? address.left(kLongestNoticeAddress) + QStringLiteral("\u2026")
                            : address;
    return QStringLiteral("\u201c") + VisibleText::escaped(cut) + QStringLiteral("\u201d");
}

// A window the page opened on its own, which no one asked for.
QString popupRefusal(const QUrl& url) {
    const bool named = url.isValid() && !url.isEmpty() && url != QUrl(QStringLiteral("about:blank"))
                       && url != QUrl(QString::fromLatin1(kRefusedAddress));
    return QStringLiteral("This page tried to open a pop-up window")
           + (named ? QStringLiteral(" for ") + noticeAddress(url) : QString())
           + QStringLiteral(", and this browser blocks pop-ups. Open this page in your default browser to allow it.");
}

// A window the reader asked for (a link, a button) that is not loaded in
// the tab.
QString windowRefusal(const QUrl& url) {
    if (url == QUrl(QString::fromLatin1(kRefusedAddress)) || !url.isValid())
        return QStringLiteral("This link wasn\u2019t opened: its address is too long, or one this page may not open.");
    if (isEnginePage(url))
        return QStringLiteral("This link wasn\u2019t opened: this browser doesn\u2019t open the web engine\u2019s own "
                              "pages.");
    return QStringLiteral("This page tried to open a window of its own, and this browser shows pages only in their "
                          "tab. Open this page in your default browser to allow it.");
}

// What the engine asks, through a confirmation, when a page asks to be kept
// as it is left.
QString leavingQuestion() {
    return QCoreApplication::translate("QWebEnginePage",
                                       "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

// A server (or a proxy) that asks for a login gets none: the browser keeps
// no passwords. Left unanswered, the engine would send an empty login again
// and again, and the page would end in an error that explains nothing.
QString loginRefusal(const QString& asker) {
    return asker + QStringLiteral(" asks for a user name and password, and this browser doesn\u2019t sign in. "
                                  "Open this page in your default browser to sign in.");
}

// The engine's longest title: a longer one keeps its beginning and end
// around "..." in the middle.
constexpr qsizetype kLongestTitle = 4096;
constexpr qsizetype kTitleHead = (kLongestTitle - 2) / 2;
constexpr qsizetype kTitleTail = (kLongestTitle - 3) / 2;

// The engine names a page without a title after its address, shortened as
// any title is; that is no title of the page's own.
bool isAddressTitle(const QString& title, const QUrl& url) {
    const bool shortened = title.size() == kLongestTitle && QStringView(title).mid(kTitleHead, 3) == u"...";
    const auto names = [&](const QString& address) {
        if (!shortened)
            return address == title;
        return address.size() > kLongestTitle && address.startsWith(QStringView(title).left(kTitleHead))
            && address.endsWith(QStringView(title).right(kTitleTail));
    };
    const QString schemeless = url.toString(QUrl::RemoveScheme | QUrl::StripTrailingSlash);
    return names(url.toString()) || names(url.toDisplayString()) || names(url.toString(QUrl::StripTrailingSlash))
        || (schemeless.startsWith(QStringLiteral("//")) && names(schemeless.mid(2)));
}

// What a tab shows for a page that has no title of its own: the site it
// came from (with its port, as the page's own location.host has it), or
// the whole address for a page no host serves (a file, a data address).
QString untitledName(const QUrl& url) {
    if (!url.host().isEmpty()) {
        const QString host = url.host(QUrl::FullyDecoded);
        const QString named = host.contains(u':') ? u'[' + host + u']' : host;
        return url.port() >= 0 ? named + u':' + QString::number(url.port()) : named;
    }
    return BrowserTab::shownAddress(url.toDisplayString(QUrl::RemovePassword));
}

// The title a tab shows for the page's, which may be none of its own.
QString tabTitle(const QString& title, const QUrl& url) {
    if (title.isEmpty() || isAddressTitle(title, url))
        return url.isEmpty() ? QString() : untitledName(url);
    return title;
}

} // namespace

template <typename T>
class WebTab::Spaced {
public:
    Spaced(QObject* owner, std::function<void(const T&)> show) : m_show(std::move(show)) {
        m_timer = new QTimer(owner);
        m_timer->setSingleShot(true);
        m_timer->setInterval(kChangeSpacing);
        QObject::connect(m_timer, &QTimer::timeout, owner, [this] {
            if (m_pending) {
                flush();
                m_timer->start();
            }
        });
    }
    void offer(const T& value) {
        if (m_timer->isActive()) {
            m_pending = value;
            return;
        }
        m_show(value);
        m_timer->start();
    }
    // Shows the value held back, if any, at once.
    void flush() {
        if (auto value = std::exchange(m_pending, std::nullopt))
            m_show(*value);
    }
    // Forgets the value held back: the tab has moved on.
    void drop() { m_pending.reset(); }

private:
    std::function<void(const T&)> m_show;
    QTimer* m_timer = nullptr;
    std::optional<T> m_pending;
};

class WebTab::Page final : public QWebEnginePage {
public:
    Page(WebTab* tab) : QWebEnginePage(BrowserProfile::shared()), m_tab(tab) {}

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int,
                                  const QString& source) override {
        if (!m_tab)
            return;
        // The engine names the document for code that came with no address
        // of its own; a frame's is its own document.
        const auto document = [](const QUrl& url) { return url.adjusted(QUrl::RemoveFragment); };
        const bool mainDocument = document(QUrl(source)) == document(url());
        if (auto result = BrowserConsole::scriptResult(message))
            Q_EMIT m_tab->scriptResultPosted(*result);
        else if (!m_tab->m_console->receiveConsoleMessage(message, level == ErrorMessageLevel, mainDocument))
            // Frames the hook does not reach may log anything: no more than
            // a message's worth goes on from here.
            Q_EMIT m_tab->pageConsoleMessage(message.left(BrowserConsole::kLongestMessage));
    }
    // Page dialogs never block the application: alerts are dropped,
    // confirmations and prompts answered with "cancel". A page that asks to
    // be kept when it is left is the exception: the engine asks that as a
    // confirmation in its own words, and "cancel" would keep the tab on the
    // page whatever address is asked for. Leaving is what was asked for.
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString& message) override { return message == leavingQuestion(); }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    // A link or script that targets a new window loads in this tab
    // (newWindowRequested); no page is made for the window, which would
    // live unseen, running whatever its opener writes into it.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;

public:
    // The tab goes: a file chooser that is up is closed, and true says that
    // the page then deletes itself, once the chooser has returned.
    bool outlivesTab() {
        if (!m_choosing)
            return false;
        m_orphaned = true;
        if (fileChooser().close)
            fileChooser().close(*this);
        return true;
    }

private:
    QPointer<WebTab> m_tab;
    bool m_choosing = false;
    bool m_orphaned = false;
};

void WebTab::setFileChooser(FileChooser chooser) { fileChooser() = std::move(chooser); }

// A file field's chooser runs a loop of its own until it is answered, in
// which anything else goes on, the tab's closing (by the agent, say)
// included: the page lives until the chooser returns to the engine.
QStringList WebTab::Page::chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                                      const QStringList& acceptedMimeTypes) {
    if (m_choosing || !fileChooser().choose)
        return {};
    m_choosing = true;
    QStringList chosen = fileChooser().choose(*this, mode, oldFiles, acceptedMimeTypes);
    m_choosing = false;
    if (m_orphaned) {
        deleteLater();
        return {};
    }
    return chosen;
}

WebTab::WebTab(const std::optional<QUrl>& url, QObject* parent) : BrowserTab(parent) {
    liveTabs().append(this);
    m_console = new BrowserConsole(this);
    WebKitTuning::apply(BrowserProfile::shared()->settings());
    m_page = std::make_unique<Page>(this);
    m_console->attach(m_page.get());
    BrowserProfile::refusePermissions(*m_page);

    // The engine has no time-out of its own for a server that takes a
    // request and never answers: without one such a tab would load for ever.
    m_requestTimer = new QTimer(this);
    m_requestTimer->setSingleShot(true);
    m_requestTimer->setInterval(kRequestTimeout);
    connect(m_requestTimer, &QTimer::timeout, this, [this] {
        stop();
        setErrorMessage(QString::fromUtf8(kTimedOut));
        setLoading(false);
    });
    m_stopTimer = new QTimer(this);
    m_stopTimer->setSingleShot(true);
    m_stopTimer->setInterval(kStopEndWait);
    connect(m_stopTimer, &QTimer::timeout, this, &WebTab::stopEnded);
    m_downloadWait = new QTimer(this);
    m_downloadWait->setSingleShot(true);
    m_downloadWait->setInterval(kDownloadWait);
    connect(m_downloadWait, &QTimer::timeout, this, [this] { setLoading(false); });
    m_restartTimer = new QTimer(this);
    m_restartTimer->setSingleShot(true);
    m_restartTimer->setInterval(kRendererEndWait);
    connect(m_restartTimer, &QTimer::timeout, this, &WebTab::rendererTerminated);
    // Pages of one site share a renderer: when it ends, every one of them
    // is left blank, whichever tab's script it was held by.
    connect(m_page.get(), &QWebEnginePage::renderProcessTerminated, this, &WebTab::rendererTerminated);
    m_responseTimer = new QTimer(this);
    m_responseTimer->setInterval(kResponseCheck);
    connect(m_responseTimer, &QTimer::timeout, this, &WebTab::checkResponse);
    m_responseTimer->start();

    // A page may change its title or its address (in the same document)
    // hundreds of times a second, and each change is measured and drawn
    // wherever the tab shows, in the address field and for screen readers:
    // the tab takes them spaced out.
    // Whether a title only names the address it came with is asked as it
    // is shown: writing out a huge address for every change would cost
    // more than the change.
    m_title = std::make_unique<Spaced<TitleChange>>(this, [this](const TitleChange& change) {
        if (const QString title = tabTitle(change.title, change.address); !title.isEmpty())
            setTitle(title);
    });
    m_address = std::make_unique<Spaced<QUrl>>(this, [this](const QUrl& u) {
        showAddress(u);
        updateHistory();
    });
    connect(m_page.get(), &QWebEnginePage::titleChanged, this,
            [this](const QString& title) { m_title->offer({title, m_pageAddress}); });
    connect(m_page.get(), &QWebEnginePage::urlChanged, this, [this](const QUrl& u) {
        forgetCheck();
        m_pageAddress = u;
        if (!u.isEmpty())
            m_address->offer(u);
    });
    // Windows a page opens on its own come here too once its view lets
    // them through (TabWebView), and are refused with a word to the reader.
    connect(m_page.get(), &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        const QUrl url = request.requestedUrl();
        if (!request.isUserInitiated()) {
            // A page may open them by the hundred: a reader who dismissed
            // the notice is not told again until the page changes.
            setPageNotice(popupRefusal(url));
            return;
        }
        if (!url.isValid() || url.isEmpty() || url == QUrl(QStringLiteral("about:blank")) || isEnginePage(url)
            || url == QUrl(QString::fromLatin1(kRefusedAddress))) {
            tellPageNotice(windowRefusal(url));
            return;
        }
        // Once the engine is done with the window it made, which goes
        // unused.
        QTimer::singleShot(0, m_page.get(), [page = m_page.get(), url] { page->load(url); });
    });
    // Logins are refused with the permissions above; the tab says why the
    // server's page for the refusal shows.
    connect(m_page.get(), &QWebEnginePage::authenticationRequired, this,
            [this](const QUrl& url, QAuthenticator*) {
                const QUrl site = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery
                                               | QUrl::RemoveFragment);
                tellPageNotice(loginRefusal(QStringLiteral("The site ") + noticeAddress(site)));
            });
    connect(m_page.get(), &QWebEnginePage::proxyAuthenticationRequired, this,
            [this](const QUrl&, QAuthenticator*, const QString& proxy) {
                tellPageNotice(loginRefusal(QStringLiteral("The proxy \u201c") + VisibleText::escaped(proxy)
                                            + QStringLiteral("\u201d")));
            });
    connect(m_page.get(), &QWebEnginePage::loadProgress, this, [this](int percent) {
        setProgress(percent / 100.0);
        // Something arrived: the time-out counts from here.
        if (m_requestTimer->isActive())
            m_requestTimer->start();
    });
    connect(m_page.get(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        forgetCheck();
        // What waits for a load reads the page's own title and address.
        m_title->flush();
        m_address->flush();
        const bool started = info.status() == QWebEngineLoadingInfo::LoadStartedStatus;
        if (started)
            m_loadUnstarted = false;
        // A stopped or replaced load may report its end after the tab has
        // handed the page a newer load, even after a stop's wait on a busy
        // machine: until the newer load has started, such an end is the
        // older load's.
        const bool aborted = info.status() == QWebEngineLoadingInfo::LoadStoppedStatus
                             || (info.status() == QWebEngineLoadingInfo::LoadFailedStatus
                                 && info.errorCode() == kAbortedError);
        if (aborted && m_loadUnstarted && !m_stopTimer->isActive()) {
            updateHistory();
            return;
        }
        if (!started)
            m_loadUnended = false;
        // The late end of a stopped load: a navigation may be waiting for it,
        // and the tab's state is that navigation's.
        if (m_stopTimer->isActive() && info.status() != QWebEngineLoadingInfo::LoadStartedStatus) {
            stopEnded();
            updateHistory();
            return;
        }
        // A load begun after the renderer ended has a renderer of its own
        // once it ends.
        if (m_rendererEnded) {
            if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                m_loadSinceRendererEnded = true;
            else if (m_loadSinceRendererEnded)
                setRendererEnded(false);
        }
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            m_downloadWait->stop();
            setPageNotice(QString());
            setLoading(true);
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            // After a failure the engine loads its own page that explains
            // it; that page must not clear the failure it explains. Any
            // other page that loads (going back included) does.
            if (!info.isErrorPage())
                setErrorMessage(QString());
            // A page that never names itself may never say so either.
            if (const QString title = tabTitle(m_page->title(), m_page->url()); !title.isEmpty())
                setTitle(title);
            m_requestTimer->stop();
            setLoading(false);
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            m_requestTimer->stop();
            if (mayBeDownload(info))
                break;
            setLoading(false);
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            // An HTTP error status still shows the server's page, and a
            // load replaced by a newer one is no failure.
            if (info.errorDomain() != QWebEngineLoadingInfo::HttpStatusCodeDomain
                && info.errorCode() != kAbortedError) {
                setErrorMessage(info.errorString());
                m_requestTimer->stop();
            }
            if (mayBeDownload(info))
                break;
            setLoading(false);
            break;
        }
        updateHistory();
    });

    // The browser shows pages and saves no files: a download is refused
    // (the engine cancels what no one accepts), and a tab that has no page
    // of its own says why it stays empty.
    connect(BrowserProfile::shared(), &QWebEngineProfile::downloadRequested, this,
            [this](QWebEngineDownloadRequest* download) {
                if (download->page() == m_page.get())
                    downloadRefused(download->suggestedFileName());
            });

    if (url)
        load(*url);
    else
        requestAddressFocus();
}

bool WebTab::mayBeDownload(const QWebEngineLoadingInfo& info) {
    // A tab with no page of its own whose load was cut short may be on a
    // download, which the engine reports a moment later: it reads as loading
    // until then, so that what waits for the load learns why it stays empty.
    if (info.errorCode() != kAbortedError || !showsNoPage())
        return false;
    m_downloadWait->start();
    return true;
}

bool WebTab::showsNoPage() const {
    const QUrl shown = m_page->url();
    return shown.isEmpty() || shown == QUrl(QStringLiteral("about:blank"));
}

void WebTab::downloadRefused(const QString& name) {
    m_requestTimer->stop();
    // The name is the server's: what would hide in it, or turn the notice's
    // words around, is written out.
    const QString refused = QStringLiteral("\u201c") + VisibleText::escaped(name)
                            + QStringLiteral("\u201d is a download, and this browser doesn\u2019t save files. ");
    if (!showsNoPage()) {
        const QUrl shown = m_page->url();
        // The page stays: so does its address. The click still gets its
        // answer, beside the page rather than over it.
        m_address->drop();
        showAddress(shown);
        tellPageNotice(refused + QStringLiteral("Open this page in your default browser to save it."));
        return;
    }
    m_downloadWait->stop();
    setErrorMessage(refused + QStringLiteral("Open it in your default browser to save it."));
    setLoading(false);
}

void WebTab::tellPageNotice(const QString& notice) {
    // Each click is told anew, after one the reader dismissed too.
    setPageNotice(QString());
    setPageNotice(notice);
}

WebTab::~WebTab() {
    liveTabs().removeOne(this);
    if (m_page->outlivesTab())
        static_cast<void>(m_page.release());
}

QWebEnginePage* WebTab::page() const { return m_page.get(); }

QWebEnginePage* BrowserTab::webView() const { return static_cast<const WebTab*>(this)->page(); }

void WebTab::load(const QUrl& url) {
    m_afterHeldSite = nullptr;
    m_address->drop();
    setErrorMessage(QString());
    setPageNotice(QString());
    setUrl(url);
    setAddressText(addressOf(url));
    if (isEnginePage(url)) {
        stop();
        setLoading(false);
        setErrorMessage(QString::fromUtf8(kEnginePage));
        return;
    }
    const auto start = [this, url] {
        m_loadUnended = true;
        m_loadUnstarted = true;
        m_page->load(url);
        m_requestTimer->start();
    };
    // A page held by a script never lets go for another address either:
    // its renderer goes first, and the address loads in a new one.
    if (m_unresponsive) {
        restartRenderer(start);
        return;
    }
    if (afterHeldSite(url, [this, start] { afterStop(start); }))
        return;
    if (m_rendererEnded)
        setLoading(true);
    afterStop(start);
}

bool WebTab::afterHeldSite(const QUrl& url, std::function<void()> start) {
    for (WebTab* other : std::as_const(liveTabs())) {
        if (other == this || !other->m_unresponsive || other->m_restartRenderer
            || !sameSite(other->m_page->url(), url))
            continue;
        const qint64 pid = other->m_page->renderProcessPid();
        if (pid <= 0 || pid == ::getpid())
            continue;
        m_afterHeldSite = std::move(start);
        setLoading(true);
        const auto go = [this] {
            if (auto start = std::exchange(m_afterHeldSite, nullptr))
                start();
        };
        // The engine learns of the end a moment later; a load handed to the
        // site before then would go to the renderer that is gone.
        connect(other->m_page.get(), &QWebEnginePage::renderProcessTerminated, this, go,
                Qt::SingleShotConnection);
        QTimer::singleShot(kRendererEndWait, this, go);
        // Its own tab then says that the page's process ended, with a way to
        // load it again; it is not reloaded on its own, as the script that
        // held it may well hold it again.
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        return true;
    }
    return false;
}

void WebTab::triggerAction(Action action) {
    // A page held by a script answers neither: its renderer goes, and the
    // page comes back without the script.
    if (m_unresponsive && action == Action::reload) {
        restartRenderer();
        return;
    }
    if (action == Action::stop) {
        stop();
        return;
    }
    // A page without a renderer reads as loading from the moment it is
    // asked to load, so that what waits for it knows one is coming.
    if (m_rendererEnded && action == Action::reload)
        setLoading(true);
    afterStop([this, action] { triggerPageAction(action); });
}

void WebTab::triggerPageAction(Action action) {
    // The menus' reload comes here at once: a page held by a script would
    // take it and never load, and the tab would read as loading for ever.
    if (m_unresponsive && action == Action::reload) {
        restartRenderer();
        return;
    }
    switch (action) {
    case Action::back:
        m_page->triggerAction(QWebEnginePage::Back);
        break;
    case Action::forward:
        m_page->triggerAction(QWebEnginePage::Forward);
        break;
    case Action::reload:
        m_page->triggerAction(QWebEnginePage::Reload);
        break;
    case Action::stop:
        m_page->triggerAction(QWebEnginePage::Stop);
        break;
    }
}

void WebTab::setZoomFactor(double factor) { m_page->setZoomFactor(factor); }

void WebTab::goToHistoryEntry(int offset) {
    const auto go = [this, offset] {
        QWebEngineHistory* history = m_page->history();
        const int index = history->currentItemIndex() + offset;
        if (index < 0 || index >= history->count())
            return;
        if (m_rendererEnded)
            setLoading(true);
        history->goToItem(history->itemAt(index));
    };
    const int index = m_page->history()->currentItemIndex() + offset;
    if (m_unresponsive && index >= 0 && index < m_page->history()->count()) {
        restartRenderer(go);
        return;
    }
    afterStop(go);
}

void WebTab::stop() {
    m_requestTimer->stop();
    if (m_afterHeldSite) {
        m_afterHeldSite = nullptr;
        setLoading(false);
        return;
    }
    if (m_afterStop) {
        // Only the navigation waiting for an earlier stop was under way.
        m_afterStop = nullptr;
        setLoading(false);
        return;
    }
    // A load asked for whose start the engine has not reported yet ends
    // with a report too, which must not be taken for the next load's.
    if (m_page->isLoading() || m_loadUnended)
        m_stopTimer->start();
    m_page->triggerAction(QWebEnginePage::Stop);
}

void WebTab::afterStop(std::function<void()> start) {
    if (!m_stopTimer->isActive()) {
        start();
        return;
    }
    m_afterStop = std::move(start);
    setLoading(true);
}

void WebTab::stopEnded() {
    m_stopTimer->stop();
    if (auto start = std::exchange(m_afterStop, nullptr))
        start();
    else
        setLoading(false);
}

void WebTab::restartRenderer() { restartRenderer(nullptr); }

void WebTab::restartRenderer(std::function<void()> then) {
    m_afterRestart = std::move(then);
    if (m_restartRenderer)
        return;
    m_restartRenderer = true;
    m_requestTimer->stop();
    // What is sent to the page now would be lost with the renderer.
    setRendererEnded(true);
    setLoading(true);
    const qint64 pid = m_page->renderProcessPid();
    if (pid > 0 && pid != ::getpid())
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    m_restartTimer->start();
}

void WebTab::rendererTerminated() {
    forgetCheck();
    setUnresponsive(false);
    m_restartTimer->stop();
    m_requestTimer->stop();
    m_stopTimer->stop();
    m_afterStop = nullptr;
    m_loadUnended = false;
    m_loadUnstarted = false;
    setRendererEnded(true);
    if (std::exchange(m_restartRenderer, false)) {
        // Loaded again at once (the page comes back without the script),
        // or on to the address asked for meanwhile.
        if (auto then = std::exchange(m_afterRestart, nullptr))
            then();
        else
            m_page->triggerAction(QWebEnginePage::Reload);
        return;
    }
    // Another tab's script, or the renderer's own failure: the page is
    // lost, and the tab says so with a way to load it again.
    setLoading(false);
    setErrorMessage(QString::fromUtf8(kRendererEnded));
}

void WebTab::setRendererEnded(bool ended) {
    setRendererEndedOf(m_page.get(), ended);
    m_loadSinceRendererEnded = false;
    if (m_rendererEnded == ended)
        return;
    m_rendererEnded = ended;
    Q_EMIT rendererEndedChanged();
}

void WebTab::checkResponse() {
    // A tab without a page of its own may have no renderer to answer.
    if (m_rendererEnded || showsNoPage() || m_page->renderProcessPid() <= 0) {
        forgetCheck();
        return;
    }
    if (m_check != 0) {
        if (std::chrono::steady_clock::now() - m_checkSent >= kResponseWait)
            setUnresponsive(true);
        return;
    }
    const quint64 check = m_check = ++m_lastCheck;
    m_checkSent = std::chrono::steady_clock::now();
    // In a world of its own: the page's scripts cannot answer for it.
    QPointer<WebTab> self(this);
    m_page->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld, [self, check](const QVariant&) {
        if (self)
            self->responded(check);
    });
}

void WebTab::responded(quint64 check) {
    if (check != m_check)
        return;
    m_check = 0;
    setUnresponsive(false);
}

void WebTab::forgetCheck() { m_check = 0; }

void WebTab::setUnresponsive(bool unresponsive) {
    if (m_unresponsive == unresponsive)
        return;
    m_unresponsive = unresponsive;
    const QString notice = QString::fromUtf8(kNotResponding);
    if (unresponsive) {
        setErrorMessage(notice);
        // Another tab's load of this site, asked for before the script was
        // known to hold the site's renderer, waits there for ever: that
        // tab's renderer is ended (when it is not this one's, the load asked
        // for again ends this one's), and the load goes to a new renderer.
        QTimer::singleShot(0, this, [this] {
            if (!m_unresponsive || m_restartRenderer)
                return;
            for (WebTab* other : std::as_const(liveTabs())) {
                if (other == this || !other->m_loadUnended || other->m_afterHeldSite || other->m_restartRenderer
                    || !sameSite(other->url(), m_page->url()))
                    continue;
                other->restartRenderer([other, url = other->url()] { other->load(url); });
            }
        });
    } else if (m_errorMessage == notice) {
        setErrorMessage(QString());
    } else {
        // Another failure came meanwhile: what shows it reads it anew.
        Q_EMIT errorMessageChanged();
    }
}

void WebTab::noteUnresponsive() {
    // A page without a renderer has no script to hold it.
    if (m_rendererEnded || m_restartRenderer)
        return;
    setUnresponsive(true);
}

void WebTab::setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimer->setInterval(timeout); }

void WebTab::updateHistory() {
    // Any entry counts, also those the engine's own Back would pass over.
    const QWebEngineHistory* history = m_page->history();
    const int index = history->currentItemIndex();
    setCanGoBack(index > 0);
    setCanGoForward(index >= 0 && index + 1 < history->count());
}

} // namespace kestro
