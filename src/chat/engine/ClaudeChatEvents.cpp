// How the agent's output takes effect on a chat: the events of each batch,
// the chat's state, and the agent's requests that wait for the user.
#include "chat/engine/ClaudeChat.h"

#include "chat/engine/ChatProtocol.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

namespace kestro {

namespace {

template <typename... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <typename... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

const QString bypassPermissions = QStringLiteral("bypassPermissions");

} // namespace

void ClaudeChat::handle(const QList<ChatEvent>& batch) {
    // The views hear of the batch's changes once, at its end.
    const bool outer = !std::exchange(m_inBatch, true);
    for (const ChatEvent& event : batch) {
        const auto applyToTranscript = [&] { changeTranscript([&](ChatTranscript& t) { t.apply(event); }); };
        // The agent goes on streaming while it waits for an answer (it asks for
        // the first of two tools while it still writes the second), so only a
        // chat that waits for nothing counts as working.
        const auto beginWork = [&] {
            applyToTranscript();
            if (!isWaitingForUser())
                setState(State::working());
        };
        std::visit(Overloaded{
                       [&](const ChatEvent::Initialized& initialized) {
                           if (initialized.permissionMode)
                               m_agentPermissionMode = initialized.permissionMode;
                           // The agent begins a turn for the oldest prompt it holds.
                           m_unbegunPrompts = std::max(0, m_unbegunPrompts - 1);
                           m_turnOver = false;
                           m_promptGrace.stop();
                           beginWork();
                       },
                       [&](const ChatEvent::StreamStart&) { beginWork(); },
                       [&](const ChatEvent::Assistant&) { beginWork(); },
                       [&](const ChatEvent::RateLimits& limits) {
                           const QJsonDocument document = QJsonDocument::fromJson(limits.json);
                           if (document.isObject())
                               m_services.ingestRateLimits(document.object(), QDateTime::currentDateTime());
                       },
                       [&](const ChatEvent::Question& request) { questionAsked(request); },
                       [&](const ChatEvent::Permission& request) { permissionRequested(request); },
                       [&](const ChatEvent::UnsupportedRequest& request) {
                           write(ChatProtocol::unsupported(request.requestID));
                       },
                       [&](const ChatEvent::Result& result) {
                           applyToTranscript();
                           resultArrived(result);
                       },
                       [&](const ChatEvent::Capabilities& reported) {
                           if (reported.capabilities.permissionMode)
                               m_agentPermissionMode = reported.capabilities.permissionMode;
                           applyToTranscript();
                           capabilitiesArrived(reported.capabilities);
                       },
                       [&](const ChatEvent::Commands& reported) {
                           assign(m_commands, ChatCommandCatalog(reported.commands), &ClaudeChat::commandsChanged);
                           rememberCommands();
                       },
                       [&](const ChatEvent::RemoteControl& report) {
                           ChatRemoteControl value = m_remoteControl;
                           value.apply(report.state, report.detail);
                           setRemoteControlValue(std::move(value));
                       },
                       [&](const ChatEvent::PermissionModeChanged& changed) {
                           m_agentPermissionMode = changed.mode;
                           applyToTranscript();
                       },
                       [&](const ChatEvent::ControlResponse& response) { controlAnswered(response); },
                       [&](const ChatEvent::RequestCancelled& cancelled) { requestCancelled(cancelled.requestID); },
                       [&](const auto&) { applyToTranscript(); },
                   },
                   event.value);
    }
    if (outer) {
        m_inBatch = false;
        flushTranscriptChange();
    }
}

void ClaudeChat::flushTranscriptChange() {
    if (!std::exchange(m_transcriptChanged, false))
        return;
    const ChatTranscriptChange change = std::exchange(m_transcriptChange, {});
    Q_EMIT transcriptChanged(change);
}

void ClaudeChat::permissionRequested(const ChatEvent::Permission& request) {
    // Only a mode that the agent itself reported as bypassing its checks lets
    // a tool run unasked, and only while no switch away from it is under
    // way; while the mode is unknown or a switch to it unanswered, the user
    // decides.
    if (m_agentPermissionMode == bypassPermissions && m_transcript.status.permissionMode == bypassPermissions) {
        write(ChatProtocol::allow(request.requestID, request.input));
        return;
    }
    const ChatPermission permission{request.requestID, request.tool,
                                    ChatProtocol::summary(request.tool, request.input), request.input,
                                    request.agentID};
    // Requests wait their turn: the agent may ask for several tools at once,
    // and each one is answered.
    changeRequests([&] { m_permissions.append(permission); });
    setState(State::waiting());
}

void ClaudeChat::questionAsked(const ChatEvent::Question& request) {
    changeRequests([&] { m_questions.append(Ask{request.question, request.input}); });
    setState(State::waiting());
}

void ClaudeChat::requestCancelled(const QString& requestID) {
    const bool waited = isWaitingForUser();
    changeRequests([&] {
        m_questions.removeIf([&](const Ask& ask) { return ask.question.id == requestID; });
        m_permissions.removeIf([&](const ChatPermission& permission) { return permission.id == requestID; });
    });
    if (waited && !isWaitingForUser() && m_state.is<State::Waiting>())
        requestsSettled();
}

void ClaudeChat::requestsSettled() {
    // A failure that ended the turn stays in view while requests remain.
    if (m_turnOver && m_state.is<State::Failed>())
        return;
    if (isWaitingForUser()) {
        setState(State::waiting());
    } else if (m_turnOver) {
        endUnansweredCalls();
        turnEnded();
    } else {
        setState(State::working());
    }
}

void ClaudeChat::resultArrived(const ChatEvent::Result& result) {
    // Warnings of a finished turn say nothing about a later failure.
    forgetEarlierErrors();
    // A request still waiting outlives the turn it was asked in: answering
    // it later does not start the turn again.
    m_turnOver = isWaitingForUser() && result.queued == 0;
    // A call the ended turn left without a result gets none any more; one
    // that waits for the user's answer, or a queued turn still to run,
    // keeps the calls going until that turn is over too.
    if (result.queued == 0 && !isWaitingForUser())
        endUnansweredCalls();
    if (result.error && !m_isInterrupting) {
        setState(State::failed(*result.error));
    } else if (result.queued > 0) {
        if (!isWaitingForUser())
            setState(State::working());
        return;
    } else if (!isWaitingForUser()) {
        turnEnded();
    }
    if (result.queued == 0)
        m_isInterrupting = false;
    // The result's window and the context report's can differ: the report's
    // is the one the agent's context command shows, so the strip shows it.
    if (!result.contextWindows.isEmpty() && !m_transcript.status.contextWindowReported)
        askContextWindow();
}

void ClaudeChat::endUnansweredCalls() {
    changeTranscript([](ChatTranscript& t) { t.endUnansweredCalls(); });
}

void ClaudeChat::turnEnded() {
    // The agent reports no queued turns while a prompt it received still
    // waits for its turn; that prompt keeps the chat working until its turn
    // begins, or for a short while when the agent took it into the turn
    // that just ended.
    if (m_unbegunPrompts > 0) {
        setState(State::working());
        m_promptGrace.start(m_timing.promptGrace);
        return;
    }
    setState(State::idle());
}

void ClaudeChat::rememberCommands() {
    if (m_services.knownCommands)
        m_services.knownCommands->insert(m_folder, m_commands);
}

void ClaudeChat::capabilitiesArrived(const ChatCapabilities& capabilities) {
    // Told apart by their JSON: the rows are read only when asked for.
    if (!m_commands.isSameSource(capabilities.commands)) {
        m_commands = capabilities.commands;
        Q_EMIT commandsChanged();
    }
    rememberCommands();
    assign(m_models, capabilities.models, &ClaudeChat::modelsChanged);
    ChatRemoteControl value = m_remoteControl;
    value.isAvailable = capabilities.remoteControlAvailable;
    setRemoteControlValue(std::move(value));
    if (capabilities.remoteControlAutoEnable && capabilities.remoteControlAvailable &&
        std::holds_alternative<ChatRemoteControl::Off>(m_remoteControl.phase) && !m_services.demoActive())
        setRemoteControl(true);
    // After the batch, on the main thread.
    QMetaObject::invokeMethod(
        this, [this] { refreshSettings(); }, Qt::QueuedConnection);
}

void ClaudeChat::controlAnswered(const ChatEvent::ControlResponse& response) {
    if (response.error)
        resolve(response.requestID, Expected<QByteArray>::failure(*response.error));
    else
        resolve(response.requestID, response.payload.value_or(QByteArrayLiteral("{}")));
}

} // namespace kestro
