/*
 * Runs a caller's script in a tab's page and reduces whatever happens first to one ScriptResult.
 * start() arms the deadline and, once the page has a renderer, send() connects the tab's signals,
 * lets awaitAnswer() put a trivial question and then hands over the wrapped script. The outcome
 * comes back as a posted JSON message, a compile failure, a lost renderer or the deadline, and all
 * of them meet in finish(), where the first wins. runIsolated() is the shared probe: pageAnswers()
 * uses it before the script goes, expire() after the deadline, to tell a slow script from a held
 * page.
 */
#include "browser/PageScript.h"

#include "browser/BrowserConsole.h"
#include "browser/BrowserTab.h"
#include "platform/Uuid.h"

#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <qcoro/qcorofuture.h>

namespace kestro {

namespace {

// What the wrapper returns at once, while the async body goes on. The callback in send() takes any
// other answer as a script that did not compile, since the outcome proper comes later through
// scriptResultPosted.
const QString kStarted = QStringLiteral("kestro:started");

// Runs the script as an async function and posts its outcome once: the
// value's text, the thrown value as String() writes it, a refusal of what
// cannot travel as plain data, or the document going away first.
const char kWrapper[] = R"JS((function () {
  var post = window.__kestroPost;
  if (typeof post !== 'function')
    post = function (b) { console.debug('\u0001kestroResult\u0001' + JSON.stringify(b)); };
  var id = %ID%, sent = false;
  function send(b) {
    if (sent) return;
    sent = true;
    try { window.removeEventListener('pagehide', gone); } catch (e) {}
    b.id = id;
    for (var k in {value: 0, error: 0}) {
      if (typeof b[k] === 'string' && b[k].length > %LONGEST%) {
        b[k] = b[k].slice(0, %LONGEST%);
        b.cut = true;
      }
    }
    try { post(b); } catch (e) {}
  }
  function check(v, open) {
    var t = typeof v;
    if (t === 'function' || t === 'symbol' || t === 'bigint') throw 0;
    if (v === null || t !== 'object') return;
    if (open.indexOf(v) >= 0 || v === window) throw 0;
    if (typeof Node === 'function' && v instanceof Node) throw 0;
    open.push(v);
    var keys = Object.keys(v);
    for (var i = 0; i < keys.length; i++) check(v[keys[i]], open);
    open.pop();
  }
  function render(v) {
    if (v === undefined || v === null) return 'null';
    var t = typeof v;
    if (t === 'string') return v;
    if (t === 'boolean' || t === 'number') return String(v);
    check(v, []);
    var text = JSON.stringify(v);
    if (typeof text !== 'string') throw 0;
    return text;
  }
  function gone() { send({gone: true}); }
  window.addEventListener('pagehide', gone);
  (async function (%NAMES%) {
%BODY%
  })(%VALUES%).then(function (v) {
    var text;
    try { text = render(v); } catch (e) { send({unsendable: true}); return; }
    send({ok: true, value: text});
  }, function (e) {
    var text;
    try { text = String(e); } catch (x) { text = 'Error'; }
    send({error: text});
  });
  return %STARTED%;
})())JS";

// The value as JSON, pasted into the wrapper as a JavaScript literal; quotes and backslashes in a
// string come out escaped.
QString jsonText(const QJsonValue& value) {
    // A one-element array keeps scalars encodable; its brackets go.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // The string abc is encoded as ["abc"], 7 bytes; taking 5 from position 1 leaves "abc" with
    // its quotes.
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

QString ScriptResult::message() const {
    switch (status) {
    case Status::value:
        return text;
    case Status::thrown:
    case Status::notCompiled:
        return QStringLiteral("Page script error: ") + text;
    case Status::unsendable:
        return QStringLiteral("The result can\u2019t be sent back; return plain data (or JSON.stringify it).");
    case Status::pageChanged:
        return QStringLiteral("The page changed before the script finished.");
    case Status::notResponding:
        return QStringLiteral("The page is not responding: a script on it keeps it busy and it answers nothing. "
                              "Load it again with navigate and reload: true (which ends the script), or navigate "
                              "to another address.");
    case Status::rendererEnded:
        return QStringLiteral("The process that showed the page ended, so the page is gone. Load it again with "
                              "navigate and reload: true.");
    case Status::timedOut:
    case Status::pageHung: {
        // Counted in seconds with the fraction kept: 1500 ms reads as 1.5s, 30000 ms as 30s.
        const QString within = QStringLiteral("The page script didn\u2019t finish within ")
                               + QString::number(std::chrono::duration<double>(deadline).count()) + u's';
        if (status == Status::timedOut)
            return within + u'.';
        return within + QStringLiteral(" and the page stopped answering, so it was loaded again.");
    }
    }
    // Every enumerator has returned above; this covers a value outside them.
    return text;
}

// Races the page's answer against the time-out and the loss of the page. The parameters are taken
// by value because the coroutine goes on using them after its caller has moved on.
QCoro::Task<std::optional<QVariant>> runIsolated(QPointer<QWebEnginePage> page, QString code,
                                                 std::chrono::milliseconds timeout) {
    // A page without a renderer never answers.
    if (!page || rendererEndedOf(page))
        co_return std::nullopt;
    // The answer or the time-out, whichever comes first, ends the wait. Every
    // way out leaves a result: awaiting a future without one is not allowed.
    auto promise = std::make_shared<QPromise<std::optional<QVariant>>>();
    promise->start();
    // Each callback holds its own copy, and with it the promise, so an answer that comes after
    // this coroutine has ended still finds a live promise and is dropped as too late.
    const auto settle = [promise](std::optional<QVariant> value) {
        if (promise->future().isFinished())
            return;
        // The result goes in before finish(), which wakes the waiting coroutine.
        promise->addResult(std::move(value));
        promise->finish();
    };
    QFuture<std::optional<QVariant>> future = promise->future();
    // An invalid QVariant from the page still fills the optional: callers ask whether there was an
    // answer, not what it was.
    page->runJavaScript(code, QWebEngineScript::ApplicationWorld,
                        [settle](const QVariant& value) { settle(value); });
    // Both end with this wait: the guard lives in the coroutine's frame.
    QObject guard;
    QTimer::singleShot(timeout, &guard, [settle] { settle(std::nullopt); });
    // A page that goes away, or loses its renderer, answers nothing.
    QObject::connect(page, &QObject::destroyed, &guard, [settle] { settle(std::nullopt); });
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, &guard, [settle] { settle(std::nullopt); });
    co_return co_await future;
}

// Says false in two cases: the tab is already marked unresponsive, or a question went unanswered
// with no sign of a navigation. The limit is checked between questions, so the last one may run
// past it: with a wait of 5 s and a longest of 12 s, unanswered questions go out at 0, 5 and 10 s
// and the result comes at 15 s.
QCoro::Task<bool> pageAnswers(std::shared_ptr<BrowserTab> tab, std::chrono::milliseconds wait,
                              std::chrono::milliseconds longest) {
    const auto until = std::chrono::steady_clock::now() + longest;
    while (true) {
        if (tab->isUnresponsive())
            co_return false;
        // Read anew each round, as the page or its renderer may have gone during the wait.
        const QPointer<QWebEnginePage> page = tab->webView();
        if (!page || tab->rendererEnded() || page->renderProcessPid() <= 0)
            co_return true;
        const QUrl shown = page->url();
        if (shown.isEmpty() || shown == QUrl(QStringLiteral("about:blank")))
            co_return true;
        // A document that goes with a navigation takes the question along.
        bool moved = false;
        // Declared after `moved` and so destroyed before it: no connection outlives the flag it
        // writes to, and each round starts with fresh ones.
        QObject watch;
        const auto move = [&moved] { moved = true; };
        QObject::connect(page, &QWebEnginePage::loadStarted, &watch, move);
        QObject::connect(page, &QWebEnginePage::loadFinished, &watch, move);
        QObject::connect(page, &QWebEnginePage::urlChanged, &watch, move);
        // A lost renderer ends the question unanswered too. Counted as a move, it leads to another
        // round, where rendererEnded() gives true, rather than to a verdict of held.
        QObject::connect(tab.get(), &BrowserTab::rendererEndedChanged, &watch, move);
        const std::optional<QVariant> answer = co_await runIsolated(page, QStringLiteral("0"), wait);
        if (answer)
            co_return true;
        // Silence from a document that stayed in place: a script holds it.
        if (!moved)
            co_return false;
        if (std::chrono::steady_clock::now() >= until)
            co_return true;
    }
}

PageScriptCall::PageScriptCall(std::shared_ptr<BrowserTab> tab, QString body, QJsonObject arguments,
                               std::chrono::milliseconds deadline, QObject* parent)
    : QObject(parent), m_tab(std::move(tab)), m_body(std::move(body)), m_arguments(std::move(arguments)),
      m_deadline(deadline) {}

PageScriptCall::~PageScriptCall() = default;

// Fills the template. Arguments {"a": 1, "b": "x"} become the parameters (a, b) and the call's
// values (1, "x").
QString PageScriptCall::wrapper(const QString& id, const QString& body, const QJsonObject& arguments) {
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_$][A-Za-z0-9_$]*$"));
    QStringList names, values;
    // Names and values grow together, so each value lands on its own parameter; an argument whose
    // key is no plain identifier is left out of both.
    for (auto it = arguments.begin(); it != arguments.end(); ++it) {
        if (!identifier.match(it.key()).hasMatch())
            continue;
        names << it.key();
        values << jsonText(it.value());
    }
    QString text = QString::fromUtf8(kWrapper);
    // The body goes in last: no placeholder inside it is ever replaced.
    text.replace(QStringLiteral("%ID%"), jsonText(id))
        .replace(QStringLiteral("%NAMES%"), names.join(QStringLiteral(", ")))
        .replace(QStringLiteral("%VALUES%"), values.join(QStringLiteral(", ")))
        .replace(QStringLiteral("%STARTED%"), jsonText(kStarted))
        .replace(QStringLiteral("%LONGEST%"), QString::number(BrowserConsole::kLongestResult));
    // The template gives the body lines of its own, so a body that ends in a // comment does not
    // swallow the closing brace.
    return text.replace(QStringLiteral("%BODY%"), body);
}

void PageScriptCall::start() {
    BrowserTab* tab = m_tab.get();
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Still waiting for the page to come back: nothing ran that could hold it.
        if (m_id.isEmpty())
            finish({ScriptResult::Status::rendererEnded, {}});
        else
            expire();
    });
    // The deadline counts from here: time spent waiting for a page to load again comes off it.
    m_timer->start(m_deadline);
    if (!tab->rendererEnded()) {
        send();
        return;
    }
    // No load is under way that could bring a new renderer, so waiting would only use up the
    // deadline.
    if (!tab->isLoading()) {
        finish({ScriptResult::Status::rendererEnded, {}});
        return;
    }
    // The page is being loaded again: the script goes to the new document.
    connect(tab, &BrowserTab::rendererEndedChanged, this, [this] {
        // An empty m_id means that nothing was sent yet, which keeps the script from going out
        // twice.
        if (!m_tab->rendererEnded() && m_id.isEmpty())
            send();
    });
    // A load that ends with the mark still set brought no renderer. WebTab clears the mark before
    // it stops reading as loading, so a load that worked reaches send() first.
    connect(tab, &BrowserTab::isLoadingChanged, this, [this] {
        if (m_tab->rendererEnded() && !m_tab->isLoading())
            finish({ScriptResult::Status::rendererEnded, {}});
    });
}

void PageScriptCall::send() {
    // Ends the waiting connections of start(). It has to come before the connections below, which
    // it would cut as well.
    disconnect(m_tab.get(), nullptr, this, nullptr);
    // Results of all calls on the tab arrive through one signal, and the id picks out this call's.
    // Once set, it also tells the time-out handler that a script may be running.
    m_id = Uuid::lowercase(QUuid::createUuid());
    BrowserTab* tab = m_tab.get();
    connect(tab, &BrowserTab::scriptResultPosted, this, [this](const QByteArray& json) {
        const QJsonObject message = QJsonDocument::fromJson(json).object();
        if (message.value(QStringLiteral("id")).toString() == m_id)
            received(message);
    });
    // The engine reports a script that does not compile as an uncaught
    // error, just before the call's own answer.
    connect(tab, &BrowserTab::pageConsoleMessage, this, [this](const QString& message) {
        // The prefix is 9 characters: "Uncaught SyntaxError: x" is kept as "SyntaxError: x", the
        // text of a notCompiled result.
        if (message.startsWith(QStringLiteral("Uncaught ")))
            m_lastUncaught = message.mid(9);
    });
    connect(tab->webView(), &QWebEnginePage::renderProcessTerminated, this,
            [this] { finish({ScriptResult::Status::rendererEnded, {}}); });
    // The question goes out first: the call's script may hold the page
    // itself once it runs, which is for its deadline to tell.
    awaitAnswer();
    // awaitAnswer() runs as far as its first real wait before it returns. For a tab already marked
    // unresponsive it has ended the call by now, and no script may follow.
    if (m_finished)
        return;
    QPointer<PageScriptCall> self(this);
    // The answer may come after the call was deleted or has ended; `self` covers the first, the
    // check in finish() the second.
    tab->webView()->runJavaScript(wrapper(m_id, m_body, m_arguments), QWebEngineScript::MainWorld,
                                  [self](const QVariant& answer) {
                                      if (!self || answer.toString() == kStarted)
                                          return;
                                      self->finish({ScriptResult::Status::notCompiled, self->m_lastUncaught});
                                  });
}

// Runs beside the call's script, and its verdict counts only while the call is still open. It
// keeps its own hold on the tab, as the call may be deleted during the wait.
QCoro::Task<> PageScriptCall::awaitAnswer() {
    QPointer<PageScriptCall> self(this);
    const std::shared_ptr<BrowserTab> tab = m_tab;
    const bool answering = co_await pageAnswers(tab, kReadyWait, m_deadline);
    if (!self || m_finished || answering)
        co_return;
    // Marked before finish(), so that whoever hears finished() already sees the tab as
    // unresponsive.
    tab->noteUnresponsive();
    finish({ScriptResult::Status::notResponding, {}});
}

// The call stays open during this last question, and an outcome posted meanwhile still wins. A
// held page therefore ends the call up to kAnswerWait late: a deadline of 30 s reports after about
// 32 s.
QCoro::Task<> PageScriptCall::expire() {
    QPointer<PageScriptCall> self(this);
    QPointer<QWebEnginePage> page = m_tab->webView();
    // A script still waiting on something leaves the page free; one that
    // never yields holds it, and nothing else the tab is asked gets done.
    const std::optional<QVariant> answer = co_await runIsolated(page, QStringLiteral("1"), kAnswerWait);
    if (!self || m_finished)
        co_return;
    ScriptResult result{answer ? ScriptResult::Status::timedOut : ScriptResult::Status::pageHung, {}};
    // message() writes this into the wording of both time-outs.
    result.deadline = m_deadline;
    // A receiver of finished() may delete the call, and m_tab with it; from here on only locals
    // are used.
    const std::shared_ptr<BrowserTab> tab = m_tab;
    finish(std::move(result));
    // Comes after finish(), which has cut the call's connections: the renderer ended here is not
    // reported as this call's rendererEnded.
    if (!answer && page && !tab->rendererEnded())
        tab->restartRenderer();
}

// Maps the wrapper's message to a status. An error is recognised by its key, not its text, because
// throw "" posts an empty one. A message with none of the four outcomes leaves the call open until
// its deadline.
void PageScriptCall::received(const QJsonObject& message) {
    const bool cut = message.value(QStringLiteral("cut")).toBool();
    if (message.value(QStringLiteral("ok")).toBool())
        finish({ScriptResult::Status::value, message.value(QStringLiteral("value")).toString(), cut});
    else if (message.contains(QStringLiteral("error")))
        finish({ScriptResult::Status::thrown, message.value(QStringLiteral("error")).toString(), cut});
    else if (message.value(QStringLiteral("unsendable")).toBool())
        finish({ScriptResult::Status::unsendable, {}});
    else if (message.value(QStringLiteral("gone")).toBool())
        finish({ScriptResult::Status::pageChanged, {}});
}

// The one way a call ends. Callers need not check whether another outcome came first, as later
// ones are dropped here.
void PageScriptCall::finish(ScriptResult result) {
    if (m_finished)
        return;
    // Set before the signal goes out, so that a finish() called from a receiver changes nothing.
    m_finished = true;
    m_result = std::move(result);
    // There is no timer yet if the call is ended before start(). Stopping it keeps expire() from
    // questioning a page whose call is over.
    if (m_timer)
        m_timer->stop();
    disconnect(m_tab.get(), nullptr, this, nullptr);
    disconnect(m_tab->webView(), nullptr, this, nullptr);
    // Last, because a receiver may delete the call.
    Q_EMIT finished();
}

} // namespace kestro
