/*
 * Carries out slash commands by changing the chat or by putting a card on its draft. install()
 * stores the services and hands ChatDraft a runner whose functions lead back here, so it has to
 * run before drafts can use any of this. Report commands show a loading card, ask the agent and
 * swap in the result if that card is still up. Resuming and terminal runs ask the console service
 * for a console anew on each call and work on its panes.
 */
#include "chat/ChatCommandRunner.h"

#include "chat/ChatDraft.h"
#include "chat/ChatSessions.h"
#include "chat/PermissionModes.h"
#include "chat/engine/ClaudeChat.h"
#include "platform/Background.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

namespace kestro::ChatCommandRunner {

namespace {

// The one instance the functions here share: empty on first use, overwritten by install(). That is
// why the callbacks in it are tested before they are called.
Services& services() {
    static Services installed;
    return installed;
}

using ReportParser = std::function<ChatPanel(const QJsonObject&)>;

// Fetches a report and puts it in place of its loading card, as long as the
// user still looks at that card.
QCoro::Task<> load(ChatPanel loading, QString subtype, QPointer<ClaudeChat> chat, QPointer<ChatDraft> draft,
                   ReportParser parse) {
    // The parameters are copies kept in the coroutine's frame, since the caller's own are gone
    // when the answer comes. The chat is used before the wait and not after it; the draft can go
    // during the wait and is checked below.
    const Expected<QByteArray> answer =
        co_await chat->control(subtype, {}, services().timing.controlTimeout);
    if (!draft)
        co_return;
    std::optional<ChatPanel> result;
    if (answer) {
        const QJsonDocument document = QJsonDocument::fromJson(*answer);
        // An answer that is not a JSON object is parsed as an empty one, so the card shows the
        // report's fallback values.
        result = parse(document.isObject() ? document.object() : QJsonObject());
    } else {
        result = ChatPanel::failed(loading.title(), answer.error());
    }
    // The user may have closed the card or opened another meanwhile; the result is then dropped.
    // `parse` has run by now, so a usage answer reaches the meter even so.
    if (draft->panel() && loading.isSameCard(draft->panel()))
        draft->setPanel(result);
}

// The card has to be up before the request starts, because load() drops an answer whose loading
// card is not on the draft. The task is not awaited: a QCoro coroutine runs on after its Task
// object is gone.
void loadReport(const ChatPanel& loading, const char* subtype, ClaudeChat& chat, ChatDraft& draft, ReportParser parse) {
    show(loading, draft);
    load(loading, QString::fromLatin1(subtype), &chat, &draft, std::move(parse));
}

void listPastSessions(ClaudeChat& chat, ChatDraft& draft) {
    show(ChatPanel::resume(), draft);
    const QString folder = chat.folder().toLocalFile();
    const QString projects = services().projectsFolder ? services().projectsFolder() : QString();
    // Read here and captured by value, like the folders, so that the worker's function touches
    // neither the chat nor the draft.
    const QSet<ClaudeSessionID> excluding{chat.sessionID()};
    QPointer<ChatDraft> target(&draft);
    Background::run(
        &draft, [folder, projects, excluding] { return ChatSessions::list(folder, projects, excluding, 40); },
        [target](QList<ChatPastSession> sessions) {
            if (target && target->panel() && ChatPanel::resume().isSameCard(target->panel()))
                target->setPanel(ChatPanel::resume(std::move(sessions)));
        });
}

void remoteControl(const QString& lowered, ClaudeChat& chat, ChatDraft& draft) {
    if (lowered == QLatin1String("off") || lowered == QLatin1String("stop")) {
        chat.setRemoteControl(false);
    } else if (lowered.isEmpty() || lowered == QLatin1String("on")) {
        // Anything else only shows the card: a mistyped word must not open
        // the session to remote clients.
        const ChatRemoteControl::Phase& phase = chat.remoteControl().phase;
        // Saying "on" twice asks the chat once: a session that is on or starting is left as it is.
        if (!std::holds_alternative<ChatRemoteControl::On>(phase) &&
            !std::holds_alternative<ChatRemoteControl::Starting>(phase))
            chat.setRemoteControl(true);
    }
    show(ChatPanel::remoteControl(), draft);
}

// Matches by address. A terminal pane carries a null chat and so cannot match.
std::optional<Pane> paneOf(const Console& console, const ClaudeChat& chat) {
    for (const Pane& pane : console.panes())
        if (pane.chat == &chat)
            return pane;
    return std::nullopt;
}

// Polls until one child of the shell has stayed for the settling time, then types. With the
// default timing that is 150 polls 200 ms apart, so after about 30 seconds it gives up and types
// nothing. The shared pointer keeps the console alive through the waits.
QCoro::Task<> typeWhenReady(std::shared_ptr<Console> console, QString pane, QString text) {
    const Timing timing = services().timing;
    // The agent is the shell's child that stays, and its settling time
    // counts from its start: the login files' own commands come and go
    // before it (a `$(id -u)` in /etc/profile, a version manager's set-up),
    // and keys typed on the strength of one of them would reach the agent
    // before its screen takes them.
    qint64 agent = 0;
    QElapsedTimer running;
    for (int attempt = 0; attempt < timing.polls; ++attempt) {
        co_await QCoro::sleepFor(timing.pollInterval);
        const qint64 shell = console->shellProcess(pane);
        const QList<qint64> children = shell >= 1 ? console->childProcesses(shell) : QList<qint64>();
        // A child that is new or has gone restarts the clock. If one poll sees child 510 and the
        // next only 522, `agent` becomes 522 and its 2500 ms count from there. Further children
        // beside 522 change nothing, as it is looked up by id.
        if (agent == 0 || !children.contains(agent)) {
            agent = children.isEmpty() ? 0 : children.first();
            running.start();
            continue;
        }
        if (running.elapsed() >= timing.settle.count()) {
            console->type(pane, text);
            co_return;
        }
    }
}

} // namespace

void install(Services installed) {
    services() = std::move(installed);
    ChatDraft::Runner runner;
    runner.runNative = [](ClaudeChat& chat, ChatNativeCommand command, const QString& arguments, ChatDraft& draft) {
        runNative(command, arguments, chat, draft);
    };
    runner.resume = [](ClaudeChat& chat, const QString& sessionID, ChatDraft& draft) {
        resume(sessionID, chat, draft);
    };
    runner.runInTerminal = [](ClaudeChat& chat, const QString& line) { runInTerminal(chat, line); };
    ChatDraft::setRunner(std::move(runner));
}

// Gives back the identifier in its own spelling, whatever case was typed, because
// setPermissionMode() is handed this result as it is.
std::optional<QString> permissionMode(const QString& arguments) {
    const QString lowered = arguments.toLower();
    for (const PermissionModes::Mode& mode : PermissionModes::all())
        if (mode.mode.toLower() == lowered || mode.name.toLower() == lowered)
            return mode.mode;
    return std::nullopt;
}

bool isSessionID(const QString& arguments) {
    static const QRegularExpression uuid(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return uuid.match(arguments).hasMatch();
}

void show(const ChatPanel& panel, ChatDraft& draft) { draft.setPanel(panel); }

void runNative(ChatNativeCommand command, const QString& arguments, ClaudeChat& chat, ChatDraft& draft) {
    const QString lowered = arguments.toLower();
    switch (command) {
    case ChatNativeCommand::model:
        if (arguments.isEmpty()) {
            show(ChatPanel::models(), draft);
        } else {
            chat.setModel(arguments);
            draft.setPanel(std::nullopt);
        }
        return;
    case ChatNativeCommand::effort:
        if (arguments.isEmpty()) {
            show(ChatPanel::effort(), draft);
        } else {
            chat.setEffort(lowered);
            draft.setPanel(std::nullopt);
        }
        return;
    case ChatNativeCommand::permissions:
        if (const std::optional<QString> mode = permissionMode(arguments)) {
            chat.setPermissionMode(*mode);
            draft.setPanel(std::nullopt);
        } else {
            show(ChatPanel::permissions(), draft);
        }
        return;
    case ChatNativeCommand::usage: {
        // Copied into the parser, which runs after the wait. One `now` serves both the meter and
        // the card, so the two agree on the time.
        auto ingest = services().ingestUsage;
        loadReport(ChatPanel::usage(), "get_usage", chat, draft, [ingest](const QJsonObject& d) {
            const QDateTime now = QDateTime::currentDateTime();
            if (ingest)
                ingest(d, now);
            return ChatPanel::usage(ChatUsageReport::from(d, now));
        });
        return;
    }
    case ChatNativeCommand::context:
        loadReport(ChatPanel::context(), "get_context_usage", chat, draft,
                   [](const QJsonObject& d) { return ChatPanel::context(ChatContextReport::from(d)); });
        return;
    case ChatNativeCommand::mcp:
        loadReport(ChatPanel::mcp(), "mcp_status", chat, draft,
                   [](const QJsonObject& d) { return ChatPanel::mcp(ChatMCPServer::list(d)); });
        return;
    case ChatNativeCommand::status:
        loadReport(ChatPanel::status(), "get_status", chat, draft,
                   [](const QJsonObject& d) { return ChatPanel::status(ChatStatusReport::from(d)); });
        return;
    case ChatNativeCommand::cost:
        loadReport(ChatPanel::cost(), "get_session_cost", chat, draft,
                   [](const QJsonObject& d) { return ChatPanel::cost(d.value(QLatin1String("text")).toString()); });
        return;
    case ChatNativeCommand::clear:
        draft.setPanel(std::nullopt);
        chat.switchSession();
        return;
    case ChatNativeCommand::resume:
        // The lower-case form is passed on because resume() compares it with the panes' session
        // keys letter by letter; an id typed in capitals would miss its pane.
        if (isSessionID(arguments))
            resume(lowered, chat, draft);
        else
            listPastSessions(chat, draft);
        return;
    case ChatNativeCommand::remoteControl:
        remoteControl(lowered, chat, draft);
        return;
    case ChatNativeCommand::help:
        show(ChatPanel::help(), draft);
        return;
    }
}

// Resume leaves early since resume() closes the card itself. A card of a kind not named here has
// nothing to apply and stays open.
void pick(const QString& value, const ChatPanel& panel, ClaudeChat& chat, ChatDraft& draft) {
    if (panel.is<ChatPanel::Resume>()) {
        resume(value, chat, draft);
        return;
    }
    if (panel.is<ChatPanel::Models>())
        chat.setModel(value);
    else if (panel.is<ChatPanel::Effort>())
        chat.setEffort(value);
    else if (panel.is<ChatPanel::Permissions>())
        chat.setPermissionMode(value);
    else
        return;
    draft.setPanel(std::nullopt);
}

void resume(const QString& sessionID, ClaudeChat& chat, ChatDraft& draft) {
    draft.setPanel(std::nullopt);
    if (services().console) {
        if (const std::unique_ptr<Console> console = services().console(chat)) {
            for (const Pane& pane : console->panes()) {
                // This chat's own pane does not count as open elsewhere: its own id passes on to
                // switchSession() below.
                if (pane.sessionKey == sessionID && pane.chat != &chat) {
                    // Already open there: not opened twice.
                    console->focus(pane.id);
                    return;
                }
            }
        }
    }
    // A value that is no session id must not start a fresh conversation.
    if (const std::optional<ClaudeSessionID> id = ClaudeSessionID::parse(sessionID))
        chat.switchSession(id);
}

void runInTerminal(ClaudeChat& chat, const std::optional<QString>& typing) {
    if (!services().console)
        return;
    // Shared rather than unique, so that typeWhenReady() can hold the console after this function
    // has returned.
    std::shared_ptr<Console> console = services().console(chat);
    if (!console)
        return;
    const std::optional<Pane> pane = paneOf(*console, chat);
    if (!pane)
        return;
    // paneOf() finds the pane by its chat, so the swap goes from the chat to the terminal. It must
    // come before the typing, which waits for the shell in that pane.
    console->toggleView(pane->id);
    if (typing)
        typeWhenReady(console, pane->id, *typing);
}

} // namespace kestro::ChatCommandRunner
