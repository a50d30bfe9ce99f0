// Control requests to the agent and the session settings built on them.
#include "chat/engine/ClaudeChat.h"

#include "chat/engine/ChatProtocol.h"
#include "platform/Uuid.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>

namespace kestro {

namespace {

const QString stoppedText = QStringLiteral("Claude stopped.");

QJsonObject answerObject(const QByteArray& bytes) { return QJsonDocument::fromJson(bytes).object(); }

std::optional<QString> stringOf(const QJsonObject& object, QLatin1StringView key) {
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

// A control request that waits for its answer: the waiting caller and, once
// it is settled, the outcome it resumes with.
struct ClaudeChat::Reply {
    // Set by await_suspend and left null until the caller really waits, which is why resolve tests
    // it before resuming.
    std::coroutine_handle<> waiter;
    std::optional<Expected<QByteArray>> outcome;
    // Runs synchronously inside resolve, ahead of the waiter, for effects that must be in place
    // before the next piece of agent output is handled.
    std::function<void(const Expected<QByteArray>&)> inOrder;
};

// Shares ownership of the Reply, because resolve takes the entry out of m_replies before the
// waiting coroutine gets to read the outcome. If the outcome is already there, the caller doesn't
// suspend at all. await_resume moves the outcome out, so a Reply can be awaited only once.
class ClaudeChat::ReplyAwaiter {
public:
    explicit ReplyAwaiter(std::shared_ptr<Reply> reply) : m_reply(std::move(reply)) {}
    bool await_ready() const noexcept { return m_reply->outcome.has_value(); }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_reply->waiter = waiter; }
    Expected<QByteArray> await_resume() { return std::move(*m_reply->outcome); }

private:
    std::shared_ptr<Reply> m_reply;
};

// Sends one request and suspends the caller until resolve settles it, whether by the agent's
// answer, the timeout or failReplies. Failure comes back as a value, so callers test the Expected.
// The parameters are taken by value because they must live in the coroutine's frame across the
// wait.
QCoro::Task<Expected<QByteArray>> ClaudeChat::control(QString subtype, QVariantMap fields,
                                                      std::optional<std::chrono::milliseconds> timeout,
                                                      std::function<void(const Expected<QByteArray>&)> inOrder) {
    // A stopped chat stays stopped: only a turn or a session switch starts
    // its agent again.
    if (m_isStopping || !launchIfNeeded(false))
        co_return Expected<QByteArray>::failure(QString::fromLatin1("Claude isn't running."));
    const QString id = ChatProtocol::requestID(subtype);
    auto reply = std::make_shared<Reply>();
    reply->inOrder = std::move(inOrder);
    // Registered before the write, so that an answer can't arrive for an ID that resolve doesn't
    // know yet.
    m_replies.insert(id, reply);
    write(ChatProtocol::controlRequest(id, subtype, fields));
    // The timer isn't cancelled when an answer comes first: it fires later, finds its ID gone from
    // m_replies and does nothing. With the chat as its context object, it doesn't fire once the
    // chat is destroyed.
    QTimer::singleShot(timeout.value_or(m_timing.controlTimeout), this,
                       [this, id] { resolve(id, Expected<QByteArray>::failure(QString(notAnswered))); });
    co_return co_await ReplyAwaiter(reply);
}

void ClaudeChat::resolve(const QString& requestID, Expected<QByteArray> outcome) {
    // Taking the entry out makes the first outcome win; a late answer, a repeated one or an
    // unknown ID gets a null pointer and is ignored.
    const std::shared_ptr<Reply> reply = m_replies.take(requestID);
    if (!reply)
        return;
    reply->outcome = std::move(outcome);
    if (reply->inOrder)
        reply->inOrder(*reply->outcome);
    // The caller goes on as the next step of the main thread, after whatever
    // settled it has finished.
    if (const std::coroutine_handle<> waiter = reply->waiter)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

// Settles each outstanding request with the stopped text. With settleInOrder false the inOrder
// hooks are dropped first, so the waiting callers still resume with the failure but no hook
// touches the chat's state.
void ClaudeChat::failReplies(bool settleInOrder) {
    if (!settleInOrder) {
        for (const std::shared_ptr<Reply>& reply : std::as_const(m_replies))
            reply->inOrder = nullptr;
    }
    // Works on a copy of the keys, since resolve removes entries from m_replies as the loop goes.
    const QStringList ids = m_replies.keys();
    for (const QString& id : ids)
        resolve(id, Expected<QByteArray>::failure(stoppedText));
}

// Clearing contextWindowReported makes resultArrived call askContextWindow again after a later
// result. Setting the same model again keeps the reported window.
void ClaudeChat::applyModel(const QString& model) {
    changeTranscript([&](ChatTranscript& t) {
        // Another model may have another window: the next report says.
        if (t.status.model != model)
            t.status.contextWindowReported = false;
        t.status.model = model;
        const auto known = t.modelNames.constFind(model);
        t.status.modelName = known != t.modelNames.cend() ? *known : ChatProtocol::displayName(model);
    });
}

QCoro::Task<> ClaudeChat::askContextWindow() {
    // A second result can arrive while the first question is still unanswered; one request at a
    // time is enough.
    if (m_isAskingContext)
        co_return;
    m_isAskingContext = true;
    // The chat may be destroyed while the coroutine is suspended, so each coroutine here checks
    // such a pointer before it touches a member after co_await.
    QPointer<ClaudeChat> self(this);
    const Expected<QByteArray> answer = co_await control(QString::fromLatin1("get_context_usage"));
    if (!self)
        co_return;
    m_isAskingContext = false;
    // A failed request counts as window 0. Neither that nor an unusable report sets
    // contextWindowReported, so a later result may ask again.
    const qint64 window = answer ? ChatProtocol::contextWindow(answerObject(*answer)) : 0;
    if (window <= 0)
        co_return;
    changeTranscript([&](ChatTranscript& t) {
        t.status.contextWindow = window;
        t.status.contextWindowReported = true;
    });
}

void ClaudeChat::note(const QString& text) {
    const QString id = Uuid::uppercase(QUuid::createUuid());
    changeTranscript([&](ChatTranscript& t) {
        t.apply(ChatEvent::Notice{id, text, QDateTime::currentDateTime(), std::nullopt});
    });
}

// Shows the choice at once, before the agent has answered. A listed name is mapped to its resolved
// model for the status; for a name not in m_models the status waits for refreshSettings.
void ClaudeChat::setModel(const QString& name) {
    assign(m_chosenModel, std::optional<QString>(name), &ClaudeChat::chosenModelChanged);
    for (const ChatModelOption& option : std::as_const(m_models)) {
        if (option.value == name) {
            applyModel(option.resolvedModel);
            break;
        }
    }
    runSetModel(name);
}

QCoro::Task<> ClaudeChat::runSetModel(QString name) {
    QPointer<ClaudeChat> self(this);
    QVariantMap fields;
    fields.insert(QString::fromLatin1("model"), name);
    const Expected<QByteArray> answer = co_await control(QString::fromLatin1("set_model"), fields);
    if (!self)
        co_return;
    if (!answer) {
        // The choice is cleared, not put back to the one before; refreshSettings below then brings
        // the status in line with the model the agent reports.
        assign(m_chosenModel, std::optional<QString>(), &ClaudeChat::chosenModelChanged);
        note(QString::fromLatin1("Couldn't switch to ") + name + QString::fromLatin1(": ") + answer.error());
    }
    co_await refreshSettings();
}

// Reads back what the agent really applied. Any failure or unexpected shape leaves the shown
// values alone, and a model or effort that is missing or null is skipped on its own.
QCoro::Task<> ClaudeChat::refreshSettings() {
    QPointer<ClaudeChat> self(this);
    const Expected<QByteArray> answer = co_await control(QString::fromLatin1("get_settings"));
    if (!self || !answer)
        co_return;
    const QJsonValue applied = answerObject(*answer).value(QLatin1String("applied"));
    if (!applied.isObject())
        co_return;
    if (const std::optional<QString> model = stringOf(applied.toObject(), QLatin1String("model")))
        applyModel(*model);
    if (const std::optional<QString> effort = stringOf(applied.toObject(), QLatin1String("effort")))
        changeTranscript([&](ChatTranscript& t) { t.status.effort = effort; });
}

void ClaudeChat::setEffort(const QString& level) {
    // Kept so that runSetEffort can put it back if the agent refuses; nullopt means no effort was
    // known.
    const std::optional<QString> previous = m_transcript.status.effort;
    changeTranscript([&](ChatTranscript& t) { t.status.effort = level; });
    runSetEffort(level, previous);
}

QCoro::Task<> ClaudeChat::runSetEffort(QString level, std::optional<QString> previous) {
    QPointer<ClaudeChat> self(this);
    QVariantMap settings;
    settings.insert(QString::fromLatin1("effortLevel"), level);
    QVariantMap fields;
    fields.insert(QString::fromLatin1("settings"), settings);
    const Expected<QByteArray> answer = co_await control(QString::fromLatin1("apply_flag_settings"), fields);
    if (!self || answer)
        co_return;
    changeTranscript([&](ChatTranscript& t) { t.status.effort = previous; });
    note(QString::fromLatin1("Couldn't set effort: ") + answer.error());
}

bool ClaudeChat::allowsBypass(const QString& command) {
    // The flag must stand as a whole word: "claude --allow-dangerously-skip-permissions -v"
    // matches, while "--dangerously-skip-permissions=1" doesn't, as neither a space nor the end
    // follows it.
    static const QRegularExpression flag(QStringLiteral("(^|\\s)--(allow-)?dangerously-skip-permissions(\\s|$)"));
    return flag.match(command).hasMatch();
}

bool ClaudeChat::canBypassPermissions() const { return allowsBypass(m_services.baseCommand()); }

void ClaudeChat::setPermissionMode(const QString& mode) {
    // The agent refuses it, every time, unless it was started to allow it.
    if (mode == QLatin1String("bypassPermissions") && !canBypassPermissions()) {
        note(QString(bypassUnavailable));
        return;
    }
    const std::optional<QString> previous = m_transcript.status.permissionMode;
    // Changes only the shown mode; m_agentPermissionMode waits for the agent. permissionRequested
    // needs both to be bypassPermissions, so leaving that mode takes effect at once and entering
    // it only when the agent has confirmed.
    changeTranscript([&](ChatTranscript& t) { t.status.permissionMode = mode; });
    runSetPermissionMode(mode, previous);
}

QCoro::Task<> ClaudeChat::runSetPermissionMode(QString mode, std::optional<QString> previous) {
    QPointer<ClaudeChat> self(this);
    QVariantMap fields;
    fields.insert(QString::fromLatin1("mode"), mode);
    // Taken in order with the agent's output: a tool request that follows
    // the answer is judged by the mode the answer settled.
    const auto settle = [this, mode, previous](const Expected<QByteArray>& answer) {
        if (!answer) {
            changeTranscript([&](ChatTranscript& t) { t.status.permissionMode = previous; });
            return;
        }
        // The agent took the switch: the mode it names, else the one asked for.
        const QString applied = stringOf(answerObject(*answer), QLatin1String("mode")).value_or(mode);
        // Set here and not after co_await, because the coroutine resumes through the event queue
        // and a tool request in the same batch would be judged by the old mode.
        m_agentPermissionMode = applied;
        changeTranscript([&](ChatTranscript& t) { t.status.permissionMode = applied; });
    };
    const Expected<QByteArray> answer =
        co_await control(QString::fromLatin1("set_permission_mode"), fields, std::nullopt, settle);
    if (self && !answer)
        note(QString::fromLatin1("Couldn't switch mode: ") + answer.error());
}

void ClaudeChat::setRemoteControl(bool enabled) {
    ChatRemoteControl value = m_remoteControl;
    if (enabled) {
        value.phase = ChatRemoteControl::Starting{};
    } else {
        value.phase = ChatRemoteControl::Off{};
        value.sessionURL.reset();
    }
    setRemoteControlValue(std::move(value));
    // Without a running agent there is nothing to switch off, and control would launch one just to
    // say so.
    if (!enabled && !isRunning())
        return;
    runSetRemoteControl(enabled);
}

QCoro::Task<> ClaudeChat::runSetRemoteControl(bool enabled) {
    QPointer<ClaudeChat> self(this);
    QVariantMap fields;
    fields.insert(QString::fromLatin1("enabled"), enabled);
    const Expected<QByteArray> answer =
        co_await control(QString::fromLatin1("remote_control"), fields, m_timing.remoteControlTimeout);
    if (!self)
        co_return;
    // Read after the wait, since RemoteControl events may have changed the value meanwhile.
    ChatRemoteControl value = m_remoteControl;
    if (!answer) {
        if (enabled)
            value.phase = ChatRemoteControl::Failed{answer.error()};
        else
            value.phase = ChatRemoteControl::Off{};
    } else if (enabled) {
        const std::optional<QString> location = stringOf(answerObject(*answer), QLatin1String("session_url"));
        const QUrl url(location.value_or(QString()), QUrl::StrictMode);
        // A missing or malformed session_url gives no URL but doesn't count as a failed switch.
        value.sessionURL = location && url.isValid() && !url.isEmpty() ? std::optional<QUrl>(url) : std::nullopt;
        // Only a phase that is still Starting moves to On, so a phase the agent reported during
        // the wait isn't overwritten.
        if (std::holds_alternative<ChatRemoteControl::Starting>(value.phase))
            value.phase = ChatRemoteControl::On{false};
    }
    setRemoteControlValue(std::move(value));
}

} // namespace kestro
