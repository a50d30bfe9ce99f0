#include "browser/BrowserController.h"

#include "browser/BrowserTab.h"
#include "browser/BrowserTabHost.h"
#include "browser/KestroMCP.h"
#include "browser/PageCapture.h"
#include "platform/Paths.h"
#include "platform/Uuid.h"

#include <QJsonDocument>
#include <QWebEngineHistory>
#include <QWebEnginePage>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>

namespace kestro {

namespace {

using namespace std::chrono_literals;

constexpr double kDefaultLoadTimeout = 15;
constexpr double kLongestLoadTimeout = 30;
// The longest wait for a load asked for to begin.
constexpr auto kLoadBeginWait = 10s;

template <typename T>
Expected<T> failure(const QString& message) {
    return Expected<T>::failure(message);
}

// Seconds to wait for a load: the "timeout" argument, 15 when absent or not
// finite, at most 30.
double loadTimeout(const ToolArguments& arguments) {
    return std::min(arguments.finiteNumber(QStringLiteral("timeout")).value_or(kDefaultLoadTimeout),
                    kLongestLoadTimeout);
}

} // namespace

BrowserController::BrowserController(BrowserTabHost& host, QObject* parent) : BrowserToolRunner(parent), m_host(host) {}

BrowserController::~BrowserController() = default;

void BrowserController::setCapture(std::shared_ptr<PageCapture> capture) { m_capture = std::move(capture); }

const QHash<QString, BrowserController::Tool>& BrowserController::tools() {
    static const QHash<QString, Tool> table = {
        {QStringLiteral("tabs"), &BrowserController::listTabs},
        {QStringLiteral("open"), &BrowserController::open},
        {QStringLiteral("navigate"), &BrowserController::navigate},
        {QStringLiteral("close"), &BrowserController::close},
        {QStringLiteral("snapshot"), &BrowserController::snapshot},
        {QStringLiteral("click"), &BrowserController::click},
        {QStringLiteral("type"), &BrowserController::type},
        {QStringLiteral("press"), &BrowserController::press},
        {QStringLiteral("scroll"), &BrowserController::scroll},
        {QStringLiteral("screenshot"), &BrowserController::screenshot},
        {QStringLiteral("wait"), &BrowserController::wait},
        {QStringLiteral("evaluate"), &BrowserController::evaluate},
        {QStringLiteral("console"), &BrowserController::console},
    };
    return table;
}

QCoro::Task<QByteArray> BrowserController::respond(QByteArray request) {
    co_return co_await respond(ToolCall::decode(request));
}

QCoro::Task<QByteArray> BrowserController::respond(std::optional<ToolCall> request) {
    ToolOutput output;
    if (!request)
        output = ToolOutput::error(QStringLiteral("Malformed request"));
    else if (!request->refusal.isEmpty())
        output = ToolOutput::error(request->refusal);
    else
        output = co_await run(std::move(request->tool), std::move(request->arguments));
    co_return QJsonDocument(output.toJson()).toJson(QJsonDocument::Compact);
}

QCoro::Task<ToolOutput> BrowserController::run(QString tool, QJsonObject arguments) {
    const auto found = tools().constFind(tool);
    if (found == tools().constEnd()) {
        if (KestroMCP::toolNames().contains(tool))
            co_return ToolOutput::error(QStringLiteral("The ") + tool
                                        + QStringLiteral(" tool isn\u2019t built into this version of Kestro yet."));
        co_return ToolOutput::error(QStringLiteral("Unknown tool ") + tool);
    }
    // The object stays for the whole call: the controller lives as long as
    // the process serves requests.
    const Result result = co_await (this->*found.value())(ToolArguments(std::move(arguments)));
    co_return result ? *result : ToolOutput::error(result.error());
}

QList<std::shared_ptr<BrowserTab>> BrowserController::browsers() const { return m_host.browserTabs(); }

bool BrowserController::holds(const BrowserTab& tab) const {
    const QList<std::shared_ptr<BrowserTab>> all = browsers();
    return std::any_of(all.begin(), all.end(),
                       [&](const std::shared_ptr<BrowserTab>& open) { return open.get() == &tab; });
}

Expected<std::shared_ptr<BrowserTab>> BrowserController::target(const ToolArguments& arguments) {
    using Picked = std::shared_ptr<BrowserTab>;
    const QList<Picked> all = browsers();
    Picked picked;
    if (const auto wanted = arguments.string(QStringLiteral("tab"))) {
        const QString prefix = wanted->toLower();
        const auto match = std::find_if(all.begin(), all.end(), [&](const Picked& tab) {
            return Uuid::lowercase(tab->id()).startsWith(prefix);
        });
        if (match == all.end())
            return failure<Picked>(QStringLiteral("No browser tab ") + prefix
                                   + QStringLiteral(". Use tabs to see the open ones."));
        picked = *match;
    } else {
        const BrowserTab* visible = m_host.visibleBrowser();
        auto match = std::find_if(all.begin(), all.end(), [&](const Picked& tab) { return tab.get() == visible; });
        if (match == all.end())
            match = std::find_if(all.begin(), all.end(), [&](const Picked& tab) { return m_lastTargetID == tab->id(); });
        if (match != all.end())
            picked = *match;
        else if (all.isEmpty())
            return failure<Picked>(
                QStringLiteral("No browser tab is open in this project. Use open to load a page."));
        else
            picked = all.last();
    }
    m_lastTargetID = picked->id();
    return picked;
}

QString BrowserController::shortID(const BrowserTab& tab) {
    return Uuid::lowercase(tab.id()).left(8);
}

QString BrowserController::summary(const BrowserTab& tab, bool loading) {
    // While a load is under way the tab's address names the page being
    // loaded from the moment it was asked for; the engine's names the page
    // being left until the load commits. Once loads have ended the engine's
    // is the page shown: a load that turned out to be a download leaves the
    // page, and its address, as they were, which the tab learns a moment
    // later.
    const QWebEnginePage* page = tab.webView();
    const bool underWay = loading || page->isLoading();
    const QUrl shown = page->url();
    QString address = (underWay || shown.isEmpty() ? tab.url() : shown).toString(QUrl::FullyEncoded);
    if (address.isEmpty())
        address = shown.toString(QUrl::FullyEncoded);
    if (address.isEmpty())
        address = QStringLiteral("about:blank");
    QString line = QStringLiteral("tab ") + shortID(tab) + QStringLiteral(": ") + tab.title()
                   + QStringLiteral(" \u2014 ") + address;
    if (underWay)
        line += QStringLiteral(" (still loading)");
    if (!tab.errorMessage().isEmpty())
        line += QStringLiteral(" (failed: ") + tab.errorMessage() + u')';
    return line;
}

Expected<QUrl> BrowserController::url(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(u'/') || trimmed.startsWith(QStringLiteral("~/"))) {
        const QString path = trimmed.startsWith(u'~') ? Paths::home() + trimmed.mid(1) : trimmed;
        return QUrl::fromLocalFile(path);
    }
    static const QStringList loadable = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
                                         QStringLiteral("data"), QStringLiteral("about"), QStringLiteral("blob")};
    // Read as an address bar reads what is typed: spaces and the like are
    // percent-encoded, not a reason to search.
    const QUrl parsed(trimmed, QUrl::TolerantMode);
    if (parsed.isValid() && loadable.contains(parsed.scheme().toLower()))
        return parsed;
    const auto resolved = BrowserTab::resolve(trimmed);
    if (!resolved)
        return failure<QUrl>(QStringLiteral("Couldn\u2019t make a URL out of ") + text);
    // The address bar keeps any text with "://" as it is; a script or the
    // engine's own pages are never loaded that way for the agent.
    const QString scheme = resolved->scheme().toLower();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
        return BrowserTab::searchURL(trimmed);
    return *resolved;
}

QCoro::Task<bool> BrowserController::waitForLoad(std::shared_ptr<BrowserTab> tab, double timeout, bool settle,
                                                 bool asked) {
    const auto deadline = std::chrono::steady_clock::now()
                          + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(std::max(0.0, timeout)));
    // A load just asked for can take a while to begin (a fresh tab first
    // starts its renderer): until the page says it began, it has not ended.
    QWebEnginePage* page = tab->webView();
    QObject guard;
    bool began = !asked;
    const auto begin = [&began] { began = true; };
    connect(page, &QWebEnginePage::loadStarted, &guard, begin);
    connect(page, &QWebEnginePage::urlChanged, &guard, begin);
    connect(page, &QWebEnginePage::loadFinished, &guard, begin);
    // However short the wait, a load asked for is waited for to begin, so
    // that the answer names the page being loaded and not the one left.
    const auto beginBy = std::chrono::steady_clock::now() + kLoadBeginWait;
    if (settle)
        co_await QCoro::sleepFor(150ms);
    while (!began && !tab->isLoading() && !page->isLoading() && std::chrono::steady_clock::now() < beginBy)
        co_await QCoro::sleepFor(50ms);
    // The tab's own state is what the answer reports; the page's can still
    // read idle while the tab has already seen the load start. Looked at
    // every 0.1 s, and at once when the tab's state changes.
    while ((tab->isLoading() || tab->webView()->isLoading()) && std::chrono::steady_clock::now() < deadline)
        co_await qCoro(tab.get(), &BrowserTab::isLoadingChanged, 100ms);
    co_return began && !tab->isLoading() && !page->isLoading();
}

QCoro::Task<ScriptResult> BrowserController::call(QString script, std::shared_ptr<BrowserTab> tab,
                                                  ToolArguments arguments, QJsonObject extra, bool prelude,
                                                  std::optional<std::chrono::milliseconds> deadline) {
    QJsonObject named;
    if (prelude) {
        for (const QString& key : {QStringLiteral("ref"), QStringLiteral("selector")}) {
            const auto value = arguments.string(key);
            named.insert(key, value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null));
        }
    }
    for (auto it = extra.begin(); it != extra.end(); ++it)
        named.insert(it.key(), it.value());
    co_await pageReady(tab);
    // A tab closed before the script could go: no page of the window is
    // left to answer it.
    if (!holds(*tab))
        co_return ScriptResult{ScriptResult::Status::pageChanged, {}};
    // Nor does a page known to be held by a script of its own.
    if (tab->isUnresponsive())
        co_return ScriptResult{ScriptResult::Status::notResponding, {}};
    PageScriptCall running(tab, std::move(script), std::move(named),
                           std::min(deadline.value_or(m_longestScript), m_longestScript));
    connect(&m_host, &BrowserTabHost::tabsChanged, &running, [this, &running] {
        if (!holds(*running.tab()))
            running.finish({ScriptResult::Status::pageChanged, {}});
    });
    running.start();
    if (!running.isFinished())
        co_await qCoro(&running, &PageScriptCall::finished);
    co_return running.result();
}

QCoro::Task<> BrowserController::pageReady(std::shared_ptr<BrowserTab> tab) {
    // The capture may outlive a controller that goes meanwhile.
    if (const std::shared_ptr<PageCapture> capture = m_capture)
        co_await capture->ready(std::move(tab));
}

QCoro::Task<bool> BrowserController::answers(std::shared_ptr<BrowserTab> tab) {
    const bool answering = co_await pageAnswers(tab, PageScriptCall::kReadyWait, m_longestScript);
    if (answering)
        co_return true;
    // A tab closed meanwhile is what the caller finds out next.
    if (!holds(*tab))
        co_return true;
    tab->noteUnresponsive();
    co_return false;
}

BrowserController::Result BrowserController::after(const QString& lead, const std::shared_ptr<BrowserTab>& tab,
                                                   bool loading) const {
    if (!holds(*tab))
        return failure<ToolOutput>(QStringLiteral("That tab is gone."));
    return ToolOutput::text(lead + summary(*tab, loading));
}

QCoro::Task<BrowserController::Result> BrowserController::listTabs(ToolArguments) {
    const QList<std::shared_ptr<BrowserTab>> all = browsers();
    if (all.isEmpty())
        co_return ToolOutput::text(QStringLiteral("No browser tabs open. Use open to load a page."));
    const auto fallback = target(ToolArguments());
    QStringList lines;
    for (const auto& tab : all) {
        QString line = shortID(*tab) + QStringLiteral("  ") + tab->title() + QStringLiteral(" \u2014 ")
                       + (tab->url().isEmpty() ? QStringLiteral("about:blank") : tab->url().toString(QUrl::FullyEncoded));
        QStringList markers;
        if (m_host.activeTabID() == tab->id())
            markers << QStringLiteral("active");
        if (m_host.splitTabID() == tab->id())
            markers << QStringLiteral("split");
        if (tab->isLoading())
            markers << QStringLiteral("loading");
        if (fallback && fallback->get() == tab.get())
            markers << QStringLiteral("default target");
        if (!markers.isEmpty())
            line += QStringLiteral(" [") + markers.join(QStringLiteral(", ")) + u']';
        lines << line;
    }
    co_return ToolOutput::text(lines.join(u'\n'));
}

QCoro::Task<BrowserController::Result> BrowserController::open(ToolArguments arguments) {
    const auto text = arguments.string(QStringLiteral("url"));
    if (!text)
        co_return failure<ToolOutput>(QStringLiteral("Pass a url."));
    const auto address = url(*text);
    if (!address)
        co_return failure<ToolOutput>(address.error());

    std::shared_ptr<BrowserTab> tab;
    if (arguments.boolean(QStringLiteral("newTab")) == false) {
        if (auto picked = target(arguments)) {
            tab = *picked;
            co_await pageReady(tab);
            // A page held by a script is left by ending its renderer.
            co_await answers(tab);
            tab->load(*address);
        }
    }
    if (!tab) {
        // Opening never moves the keyboard focus: the tab becomes the
        // active one, the owner keeps typing where they were.
        tab = m_host.openBrowserTab(*address);
        if (!tab)
            co_return failure<ToolOutput>(QStringLiteral("Couldn\u2019t open a tab"));
    }
    m_lastTargetID = tab->id();
    const bool ended = co_await waitForLoad(tab, loadTimeout(arguments), true, true);
    co_return after(QStringLiteral("Opened "), tab, !ended);
}

QCoro::Task<BrowserController::Result> BrowserController::navigate(ToolArguments arguments) {
    const auto picked = target(arguments);
    if (!picked)
        co_return failure<ToolOutput>(picked.error());
    const std::shared_ptr<BrowserTab> tab = *picked;
    co_await pageReady(tab);
    // A page held by a script takes no navigation of its own: marked as
    // not responding, it is left (or reloaded) by ending its renderer.
    co_await answers(tab);
    if (!holds(*tab))
        co_return failure<ToolOutput>(QStringLiteral("That tab is gone."));
    QWebEnginePage* page = tab->webView();
    if (const auto text = arguments.string(QStringLiteral("url"))) {
        const auto address = url(*text);
        if (!address)
            co_return failure<ToolOutput>(address.error());
        tab->load(*address);
    } else if (arguments.boolean(QStringLiteral("back")) == true) {
        // The entry before this one, whatever made it: the engine's own
        // Back skips entries that scripts made, which the agent's clicks do.
        if (!page->history()->backItem().isValid())
            co_return failure<ToolOutput>(QStringLiteral("Nothing to go back to in this tab."));
        tab->goToHistoryEntry(-1);
    } else if (arguments.boolean(QStringLiteral("forward")) == true) {
        if (!page->history()->forwardItem().isValid())
            co_return failure<ToolOutput>(QStringLiteral("Nothing to go forward to in this tab."));
        tab->goToHistoryEntry(1);
    } else if (arguments.boolean(QStringLiteral("reload")) == true) {
        tab->triggerAction(BrowserTab::Action::reload);
    } else {
        co_return failure<ToolOutput>(QStringLiteral("Pass a url, or back, forward or reload: true."));
    }
    const bool ended = co_await waitForLoad(tab, loadTimeout(arguments), true, true);
    co_return after(QStringLiteral("Now at "), tab, !ended);
}

QCoro::Task<BrowserController::Result> BrowserController::close(ToolArguments arguments) {
    const auto picked = target(arguments);
    if (!picked)
        co_return failure<ToolOutput>(picked.error());
    const QString line = summary(**picked);
    if (!m_host.closeTab((*picked)->id()))
        co_return failure<ToolOutput>(QStringLiteral("That tab is gone."));
    co_return ToolOutput::text(QStringLiteral("Closed ") + line);
}

} // namespace kestro
