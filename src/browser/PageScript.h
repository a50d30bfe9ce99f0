#pragma once

#include "browser/RendererEnded.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QTimer;
class QWebEnginePage;

namespace kestro {

class BrowserTab;

// What a page script gave back.
struct ScriptResult {
    enum class Status {
        value,       // `text` is the result as text
        thrown,      // the script threw or its promise was rejected
        notCompiled, // the script is not valid JavaScript
        unsendable,  // the result is no plain data
        pageChanged, // the document went away before the script finished
        timedOut,    // no outcome by the deadline; the page still answers
        pageHung,    // no outcome by the deadline, and the page stopped answering
        rendererEnded, // the process that drew the page ended
        notResponding, // the page answered nothing before the script went
    };
    Status status = Status::value;
    // The result's text; for a failure the thrown value or the engine's
    // message as the page wrote it.
    QString text;
    // The page cut `text` to what it lets out (see BrowserConsole).
    bool cut = false;
    // The deadline the call had, for the time-out's wording.
    std::chrono::milliseconds deadline{0};

    bool ok() const { return status == Status::value; }
    // The text the agent reads for a failure.
    QString message() const;
};

// Runs `code` in the page's isolated world, where the page's own scripts
// and listeners see nothing of it, and gives its value; none when the page
// went away or did not answer within `timeout`.
QCoro::Task<std::optional<QVariant>> runIsolated(QPointer<QWebEnginePage> page, QString code,
                                                 std::chrono::milliseconds timeout);

// Whether the tab's page answers a trivial script within `wait`; a script
// of its own that never yields holds its renderer, and it answers nothing.
// A question that a navigation took along unanswered is asked again, for up
// to `longest` in all, after which the page counts as answering: one that
// is only loading is never taken for held. So is a page with nothing of its
// own, or no renderer, to run a script in.
QCoro::Task<bool> pageAnswers(std::shared_ptr<BrowserTab> tab, std::chrono::milliseconds wait,
                              std::chrono::milliseconds longest);

// One run of a script in a tab's page. The script is the body of an async
// function, called in the page's own world (it sees the page's globals and
// DOM) with the named arguments as local names; its return value, awaited,
// is the result. Undefined and null read as "null", strings as they are,
// booleans and numbers as their shortest text, arrays and objects as JSON.
//
// The page answers at once that the script started, and posts the outcome
// later under a fresh id through a channel the console hook fixed before
// the page's own scripts ran; only the answer to this call is taken.
//
// A call that has no outcome by its deadline ends as timed out. When the
// page then does not answer a trivial script either (a script that never
// yields holds it), its renderer is ended and the page loaded again, so that
// the tab serves the next call.
//
// A trivial script goes just before the call's own, and the page answers
// it before it runs the call's: a page that gives no answer within a few
// seconds is held by a script of its own. The call then ends at once as
// not responding, and the tab is marked so (see pageAnswers).
class PageScriptCall : public QObject {
    Q_OBJECT
public:
    // How long a hung-looking page gets to answer before it counts as hung.
    static constexpr std::chrono::milliseconds kAnswerWait{2000};
    // How long a page gets to answer a trivial script sent with a call: a
    // page busy for a moment answers well within it.
    static constexpr std::chrono::milliseconds kReadyWait{5000};

    PageScriptCall(std::shared_ptr<BrowserTab> tab, QString body, QJsonObject arguments,
                   std::chrono::milliseconds deadline, QObject* parent = nullptr);
    ~PageScriptCall() override;

    // Sends the script; to a page whose renderer ended once a load begun
    // since has ended, and while none is under way, fails at once.
    void start();
    // Ends the call with `result` unless it has ended already.
    void finish(ScriptResult result);
    bool isFinished() const { return m_finished; }
    const ScriptResult& result() const { return m_result; }
    const std::shared_ptr<BrowserTab>& tab() const { return m_tab; }

    // The text handed to the page for a script with this id.
    static QString wrapper(const QString& id, const QString& body, const QJsonObject& arguments);

Q_SIGNALS:
    void finished();

private:
    void send();
    // Waits for the answer to the trivial script sent just before the call's.
    QCoro::Task<> awaitAnswer();
    void received(const QJsonObject& message);
    QCoro::Task<> expire();

    std::shared_ptr<BrowserTab> m_tab;
    QString m_body;
    QJsonObject m_arguments;
    QString m_id;
    QString m_lastUncaught;
    std::chrono::milliseconds m_deadline;
    QTimer* m_timer = nullptr;
    bool m_finished = false;
    ScriptResult m_result;
};

} // namespace kestro
