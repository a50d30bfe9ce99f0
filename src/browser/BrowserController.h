#pragma once

#include "browser/BrowserTools.h"
#include "browser/PageScript.h"
#include "platform/Expected.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestro {

class BrowserTab;
class BrowserTabHost;
class PageCapture;

// Runs the browser tools against the window's browser tabs. One per
// process, on the main thread. Tools that wait (for a load, a pause, a page
// script) suspend without blocking the thread, so another request may run
// meanwhile; the only state two calls share is the last target.
class BrowserController : public BrowserToolRunner {
    Q_OBJECT
public:
    using Result = Expected<ToolOutput>;
    using Tool = QCoro::Task<Result> (BrowserController::*)(ToolArguments);

    explicit BrowserController(BrowserTabHost& host, QObject* parent = nullptr);
    ~BrowserController() override;

    // How pages are drawn for screenshots; without one a screenshot fails.
    void setCapture(std::shared_ptr<PageCapture> capture);
    // The steady clock the wait tool measures its time-out on (tests
    // replace it to run long time-outs quickly).
    using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;
    void setSteadyClock(SteadyClock clock) { m_steadyClock = std::move(clock); }
    // The longest a page script may take (30 s unless set): the tools that
    // take no time-out of their own give each script that long.
    void setLongestScript(std::chrono::milliseconds longest) { m_longestScript = longest; }

    // One request line of the control socket in, its reply line out
    // (without the line feed). Never fails.
    QCoro::Task<QByteArray> respond(QByteArray request);
    // The same for a line already decoded; none stands for a malformed one.
    QCoro::Task<QByteArray> respond(std::optional<ToolCall> request) override;
    // Runs the named tool; every failure becomes an error output.
    QCoro::Task<ToolOutput> run(QString tool, QJsonObject arguments);

    // The tab a tool acts on: the one "tab" names (an id prefix, any case),
    // else the browser tab on screen, else the last target, else the last
    // browser tab. Records the pick as the last target.
    Expected<std::shared_ptr<BrowserTab>> target(const ToolArguments& arguments);
    // The window's browser tabs in tab-strip order.
    QList<std::shared_ptr<BrowserTab>> browsers() const;
    const std::optional<QUuid>& lastTargetID() const { return m_lastTargetID; }
    // Whether the tab is still one of the window's.
    bool holds(const BrowserTab& tab) const;

    // The first 8 characters of the tab's id, lower-case.
    static QString shortID(const BrowserTab& tab);
    // "tab <short id>: <title> — <address>", and the page's live state;
    // `loading` says a load asked for has not ended, whatever the page says.
    static QString summary(const BrowserTab& tab, bool loading = false);
    // The address the agent means by `text`: a file path, a URL of a scheme
    // a page may be loaded from, else what the address bar makes of it.
    static Expected<QUrl> url(const QString& text);
    // Waits until the page stops loading or `timeout` seconds pass (after a
    // first pause of 0.15 s when `settle` is set). When the caller has just
    // `asked` for a load, the page must first begin it (waited for up to ten
    // seconds, however short `timeout`).
    // Never fails; true when the page is done loading (and a load asked for
    // began).
    static QCoro::Task<bool> waitForLoad(std::shared_ptr<BrowserTab> tab, double timeout, bool settle,
                                         bool asked = false);
    // The named tool script with the shared lookup functions in front.
    static QString toolScript(const QString& name);
    // The script that runs the agent's code, as an expression or as a
    // function body, and writes its value as JSON.
    static QString evaluation(const QString& code, bool asExpression);
    // A picture standing for `points` as PNG bytes: scaled down to at most
    // 1280 pixels across and 7800 down (never up), one pixel per point,
    // transparent parts white. None for an empty or not finite size.
    static std::optional<QByteArray> png(const QImage& image, QSizeF points);
    // Runs a page script in the tab (see PageScriptCall). Its named
    // arguments: with `prelude`, "ref" and "selector" from the tool's
    // arguments (null when absent); then every entry of `extra`. The call
    // fails as a page change when the tab is closed meanwhile, and as timed
    // out after `deadline` (at most the longest a script may take).
    QCoro::Task<ScriptResult> call(QString script, std::shared_ptr<BrowserTab> tab, ToolArguments arguments,
                                   QJsonObject extra = {}, bool prelude = false,
                                   std::optional<std::chrono::milliseconds> deadline = std::nullopt);

private:
    QCoro::Task<Result> listTabs(ToolArguments arguments);
    QCoro::Task<Result> open(ToolArguments arguments);
    QCoro::Task<Result> navigate(ToolArguments arguments);
    QCoro::Task<Result> close(ToolArguments arguments);
    QCoro::Task<Result> snapshot(ToolArguments arguments);
    QCoro::Task<Result> click(ToolArguments arguments);
    QCoro::Task<Result> type(ToolArguments arguments);
    QCoro::Task<Result> press(ToolArguments arguments);
    QCoro::Task<Result> scroll(ToolArguments arguments);
    QCoro::Task<Result> screenshot(ToolArguments arguments);
    QCoro::Task<Result> wait(ToolArguments arguments);
    QCoro::Task<Result> evaluate(ToolArguments arguments);
    QCoro::Task<Result> console(ToolArguments arguments);
    // Runs an element script, gives the page a moment and a short load
    // wait, and adds where the page went when its address changed.
    QCoro::Task<Result> act(QString script, ToolArguments arguments, QJsonObject extra);
    // The summary of a tab after a wait, or a failure when it was closed
    // meanwhile.
    Result after(const QString& lead, const std::shared_ptr<BrowserTab>& tab, bool loading = false) const;
    // Waits until no picture of the tab is still giving its page back.
    QCoro::Task<> pageReady(std::shared_ptr<BrowserTab> tab);
    // Whether the tab's page answers (see pageAnswers), or the tab is gone.
    // A page that does not is marked as not responding, so that a reload or
    // another address ends what holds it.
    QCoro::Task<bool> answers(std::shared_ptr<BrowserTab> tab);

    // The tools by name: each a member that reads its arguments and acts.
    static const QHash<QString, Tool>& tools();

    BrowserTabHost& m_host;
    std::optional<QUuid> m_lastTargetID;
    std::shared_ptr<PageCapture> m_capture;
    SteadyClock m_steadyClock = [] { return std::chrono::steady_clock::now(); };
    std::chrono::milliseconds m_longestScript{30000};
};

} // namespace kestro
