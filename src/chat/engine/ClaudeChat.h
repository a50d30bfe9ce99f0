#pragma once

#include "chat/engine/ChatAttachment.h"
#include "chat/engine/ChatCommandCatalog.h"
#include "chat/engine/ChatErrorLog.h"
#include "chat/engine/ChatEvent.h"
#include "chat/engine/ChatModelOption.h"
#include "chat/engine/ChatOutputReader.h"
#include "chat/engine/ChatPermission.h"
#include "chat/engine/ChatQuestion.h"
#include "chat/engine/ChatRemoteControl.h"
#include "chat/engine/ChatTranscript.h"
#include "chat/engine/ClaudeChatState.h"
#include "platform/ClaudeSessionID.h"
#include "platform/Expected.h"
#include "platform/GroupProcess.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <memory>
#include <optional>

namespace kestro {


// The Claude Code session of one chat pane: its conversation, its state, the
// agent's requests that wait for the user, and the `claude` process that
// serves it, spoken to in line-delimited JSON. Lives on the main thread; the
// agent's output is cut and decoded on a reading thread of its own and comes
// back in batches that carry the number of the process that wrote them.
class ClaudeChat : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(bool isLoadingHistory READ isLoadingHistory NOTIFY isLoadingHistoryChanged)

public:
    using State = ClaudeChatState;
    using Clock = std::chrono::steady_clock;

    // What the chat asks of the rest of the application: the application
    // wires in its own (src/app/shell); tests hand in their own pieces.
    // Command lists by project folder.
    using KnownCommands = QHash<QUrl, ChatCommandCatalog>;

    struct Services {
        // The shell that runs the start script as a login shell; none means
        // the user's own (LoginShell::path()), looked up at every start.
        QString shell;
        std::function<QString()> baseCommand;
        std::function<bool(const ClaudeSessionID& sessionID)> hasTranscript;
        std::function<QMap<QString, QString>(const QString& pane, const QString& project, const QString& shell)>
            environment;
        std::function<QStringList()> mcpConfigFlags;
        std::function<void()> installHooks;
        std::function<void(const QString& pane)> clearAttention;
        std::function<void(const QJsonObject& rateLimitInfo, const QDateTime& at)> ingestRateLimits;
        std::function<bool()> demoActive;
        std::function<std::optional<QString>(const QString& command, const QUrl& folder)> effort;
        std::function<std::optional<ChatTranscript>(const ClaudeSessionID& sessionID)> loadTranscript;
        // The command lists agents reported, per project folder, shared by
        // the chats that hold it: a chat starts with its folder's list and
        // stores there what its agent reports. None keeps each chat's list
        // to itself.
        std::shared_ptr<KnownCommands> knownCommands;
    };

    // How long the chat waits. Tests shorten them.
    struct Timing {
        std::chrono::milliseconds controlTimeout{30000};
        std::chrono::milliseconds remoteControlTimeout{60000};
        std::chrono::milliseconds exitCheckInterval{100};
        int exitChecks = 50;
        // How long a turn's end waits for the agent to begin a prompt that
        // was sent during the turn before the chat shows idle.
        std::chrono::milliseconds promptGrace{2000};
        // How long a turn may go without a word from the agent before the
        // chat asks whether it still answers (a control request it must
        // answer within controlTimeout, even while a tool runs).
        std::chrono::milliseconds silenceBeforeProbe{60000};
        // A prompt sent to a working agent silent this long asks at once.
        std::chrono::milliseconds silenceBeforePromptProbe{10000};
        // How long an interrupted turn may take to end.
        std::chrono::milliseconds interruptTimeout{10000};
    };

    ClaudeChat(const QUrl& folder, const std::optional<ClaudeSessionID>& sessionID, Services services,
               QObject* parent = nullptr);
    ~ClaudeChat() override;

    QUuid id() const { return m_id; }
    const ClaudeSessionID& sessionID() const { return m_sessionID; }
    const QUrl& folder() const { return m_folder; }
    const State& state() const { return m_state; }
    // The agent's question shown to the user: the first of those waiting.
    std::optional<ChatQuestion> pendingQuestion() const;
    const QString& title() const { return m_title; }
    bool isLoadingHistory() const { return m_isLoadingHistory; }
    const QList<ChatCommand>& commands() const { return m_commands.rows(); }
    const QList<ChatModelOption>& models() const { return m_models; }
    const std::optional<QString>& chosenModel() const { return m_chosenModel; }
    const ChatRemoteControl& remoteControl() const { return m_remoteControl; }
    // The tool permission shown to the user: the first of those waiting.
    std::optional<ChatPermission> pendingPermission() const;
    const ChatTranscript& transcript() const { return m_transcript; }
    // The number of the current agent process; raised at every start and stop.
    qint64 generation() const { return m_generation; }
    // The process id of the running agent, or 0.
    qint64 processID() const;
    // Whether the current agent process runs.
    bool isRunning() const;

    void setTiming(const Timing& timing) { m_timing = timing; }

    // Shows the turn at once and sends it to the agent, starting the agent
    // first when none runs.
    void send(const QString& text, const QList<ChatAttachment>& attachments = {});
    // Starts the agent unless it runs; `turn` when a user turn follows at once.
    // Whether an agent runs afterwards.
    bool launchIfNeeded(bool turn);

    // Sends a control request and waits for its answer's payload ("{}" when it
    // has none). Fails with the agent's error text, "Claude isn't running.",
    // "Claude didn't answer." or "Claude stopped.". `timeout` none means the
    // usual 30 seconds. `inOrder`, when given, gets the outcome as it is
    // settled, before any later output of the agent is handled (the caller
    // resumes only after that).
    QCoro::Task<Expected<QByteArray>> control(QString subtype, QVariantMap fields = {},
                                              std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                                              std::function<void(const Expected<QByteArray>&)> inOrder = {});
    void setModel(const QString& name);
    void setEffort(const QString& level);
    // Switches the agent's permission mode. The bypass mode is refused with a
    // note (bypassUnavailable) when the agent cannot take it.
    void setPermissionMode(const QString& mode);
    // Whether the agent is started so that it can take the bypass mode: the
    // command line carries the flag that allows it.
    bool canBypassPermissions() const;
    static bool allowsBypass(const QString& command);
    static constexpr QLatin1StringView bypassUnavailable{
        "Bypass needs Claude started with --dangerously-skip-permissions."};
    void setRemoteControl(bool enabled);
    // Adds a notice line to the conversation.
    void note(const QString& text);

    // Ends the agent (its whole process group) at once; the chat becomes idle.
    void stop();
    // Stops, then waits for the agent to exit, killing its group when it
    // outlives the wait.
    QCoro::Task<> stopAndWait();
    // Asks the agent to give up its turn; refuses what it waits for.
    void interrupt();
    // Answers the shown permission request.
    void respond(const ChatPermission& permission, bool allow);
    // Answers the shown question.
    void answer(const ChatQuestion& question, const QMap<QString, QString>& answers);
    // Serves the saved session `sessionID`, or a new one when none is given.
    void switchSession(const std::optional<ClaudeSessionID>& sessionID = std::nullopt);

    // Takes in one batch of the agent's events, as its output delivers them.
    void handle(const QList<ChatEvent>& batch);

    // The title of a conversation whose first prompt is `text`.
    static QString title(const QString& text);
    // The shell script that starts the agent: `base` (the user's command line)
    // followed by the quoted flags, for zsh or (`zsh` false) another POSIX shell.
    static QString script(const QString& base, const QStringList& flags, bool zsh = true);
    // What the login shell `shell` runs once the user's login files are read:
    // first loginDoneMark on standard error, then script() after a look for
    // the agent's program on the PATH those files set, or else on the PATH of
    // `shell` run as an interactive shell (a failure names the PATH last
    // looked in on standard error, after missingProgramMark, and exits 127),
    // with the application's script folder put first on that PATH. With a
    // `folder`, it goes back there before: login files may change folder.
    static QString launchScript(const QString& base, const QStringList& flags, const QString& shell,
                                const QString& folder = {});
    static constexpr QLatin1StringView loginDoneMark{"kestro: login files read"};
    static constexpr QLatin1StringView missingProgramMark{"kestro: program not found; PATH="};
    // The line an interactive shell writes before its PATH.
    static constexpr QLatin1StringView interactivePathMark{"kestro-interactive-path"};
    // What a control request fails with when its answer does not come in time.
    static constexpr QLatin1StringView notAnswered{"Claude didn't answer."};
    // The failure a user reads when the login shell `shell` did not find the
    // program of `base`: where it looked (`path`) and what to do.
    static QString missingProgramText(const QString& base, const QString& shell, const QString& path);
    // The failure a user reads when the login shell `shell` ended (with
    // `exitCode`, -1 for a signal) before it got to start the agent, with what
    // it wrote on standard error (`errors`).
    static QString endedInLoginText(const QString& shell, int exitCode, const QString& errors);

Q_SIGNALS:
    void sessionIDChanged();
    void stateChanged();
    void pendingQuestionChanged();
    void titleChanged();
    void isLoadingHistoryChanged();
    void commandsChanged();
    void modelsChanged();
    void chosenModelChanged();
    void remoteControlChanged();
    void pendingPermissionChanged();
    // Once per batch of the agent's output (and once for any other change),
    // with what the batch changed.
    void transcriptChanged(const ChatTranscriptChange& change);

private:
    struct Reply;
    class ReplyAwaiter;
    struct Ask {
        ChatQuestion question;
        QByteArray input;
    };

    template <typename T> void assign(T& field, T value, void (ClaudeChat::*changed)());
    void setState(State state) { assign(m_state, std::move(state), &ClaudeChat::stateChanged); }
    void setTitle(QString title) { assign(m_title, std::move(title), &ClaudeChat::titleChanged); }
    void setRemoteControlValue(ChatRemoteControl value);
    void remoteControlOff();
    // Changes the transcript and notifies, as one change; within a batch of
    // events, once at its end for all of them.
    template <typename F> void changeTranscript(F&& change);
    void flushTranscriptChange();

    void loadHistory();
    // Takes the mark of the launch script out of the error log, once it comes
    // (the caller holds the log's lock).
    void takeLoginMark();
    // Forgets what the agent wrote on standard error so far, so that a
    // failure shows only what it wrote since: at a turn's start and end.
    void forgetEarlierErrors();
    void write(const QByteArray& line);
    void deliver(qint64 generation, QList<ChatEvent> batch, bool ended);
    void processEnded();
    // Withdraws the agent's requests, fails the waiting control requests,
    // turns remote control off and ends the turn: what a stop and the end of
    // a process share.
    void settleAfterProcess();
    // Lets every waiting caller go with "Claude stopped."; without
    // `settleInOrder` the callers' in-order parts are skipped.
    void failReplies(bool settleInOrder = true);

    // Keeps the silence timer running while a turn runs, from the agent's
    // last output; stops it otherwise.
    void watchSilence();
    // Asks a silent agent whether it still answers; ends it when it does not.
    QCoro::Task<> probe();
    // Ends an agent that no longer answers, and says so with `why`.
    void endUnanswering(const QString& why);

    // Whether a question or a permission request waits for the user.
    bool isWaitingForUser() const { return !m_questions.isEmpty() || !m_permissions.isEmpty(); }
    void permissionRequested(const ChatEvent::Permission& request);
    void questionAsked(const ChatEvent::Question& request);
    void requestCancelled(const QString& requestID);
    void resultArrived(const ChatEvent::Result& result);
    // The state once the user answered a request or the agent withdrew
    // one: the agent goes on, unless it waits for another answer or its
    // turn already ended.
    void requestsSettled();
    // The end of a turn that leaves nothing to wait for.
    void turnEnded();
    // Settles the calls of a turn that is over without their results.
    void endUnansweredCalls();
    void capabilitiesArrived(const ChatCapabilities& capabilities);
    // Stores the chat's command list as its folder's, for chats made later.
    void rememberCommands();
    void controlAnswered(const ChatEvent::ControlResponse& response);
    // Runs `change` on the waiting requests and notifies what it changed.
    template <typename F> void changeRequests(F&& change);

    void resolve(const QString& requestID, Expected<QByteArray> outcome);
    QCoro::Task<> refreshSettings();
    QCoro::Task<> runSetModel(QString name);
    QCoro::Task<> runSetEffort(QString level, std::optional<QString> previous);
    QCoro::Task<> runSetPermissionMode(QString mode, std::optional<QString> previous);
    QCoro::Task<> runSetRemoteControl(bool enabled);
    void applyModel(const QString& model);
    // Takes the context window from the agent's context report, the figure
    // its context command shows, over the one its results give.
    QCoro::Task<> askContextWindow();

    Services m_services;
    Timing m_timing;

    QUuid m_id;
    ClaudeSessionID m_sessionID = ClaudeSessionID::make();
    QUrl m_folder;
    State m_state = State::idle();
    QList<Ask> m_questions;
    QString m_title = QStringLiteral("Claude");
    bool m_isLoadingHistory = false;
    ChatCommandCatalog m_commands;
    QList<ChatModelOption> m_models;
    std::optional<QString> m_chosenModel;
    ChatRemoteControl m_remoteControl;
    QList<ChatPermission> m_permissions;
    ChatTranscript m_transcript;
    // What the changes since the last signal did, and whether a batch is
    // under way (its changes are told at its end).
    ChatTranscriptChange m_transcriptChange;
    bool m_transcriptChanged = false;
    bool m_inBatch = false;
    // The permission mode the running agent reported or accepted; the
    // transcript's status shows a requested mode at once, before the agent
    // has answered.
    std::optional<QString> m_agentPermissionMode;

    QPointer<GroupProcess> m_process;
    // The agent's input: the current process while its input is open.
    QPointer<GroupProcess> m_input;
    qint64 m_generation = 0;
    bool m_isInterrupting = false;
    // Prompts written to the agent that it has not begun a turn for; the
    // agent may also take one into the running turn without a word.
    int m_unbegunPrompts = 0;
    // Whether the agent ended its turn while a request still waited for
    // the user, until its next turn begins.
    bool m_turnOver = false;
    QTimer m_promptGrace;
    // A turn's silence and an interrupt that has not ended its turn: past
    // them the agent is asked whether it answers, or ended (endUnanswering).
    QTimer m_silence;
    QTimer m_interruptDeadline;
    Clock::time_point m_lastHeard;
    bool m_isProbing = false;
    bool m_isAskingContext = false;
    bool m_isStopping = false;
    std::shared_ptr<ChatErrorLog> m_errors;
    // The login shell the current process was started through, and how that
    // process ended (its exit code, or -1 when it was killed or crashed).
    QString m_shell;
    int m_exitCode = -1;
    // Whether the running process got past the user's login files (login
    // files may send its standard error away: an agent that has said
    // anything got past them too).
    bool m_loginDone = false;
    bool m_agentAnswered = false;
    QHash<QString, std::shared_ptr<Reply>> m_replies;
    std::unique_ptr<ChatOutputReader> m_reader;
};

template <typename T> void ClaudeChat::assign(T& field, T value, void (ClaudeChat::*changed)()) {
    if (field == value) {
        field = std::move(value);
        return;
    }
    field = std::move(value);
    Q_EMIT(this->*changed)();
}

template <typename F> void ClaudeChat::changeTranscript(F&& change) {
    const ChatSessionInfo status = m_transcript.status;
    const QList<ChatSubagent> subagents = m_transcript.subagents;
    change(m_transcript);
    // A transcript replaced whole (another session) starts recording afresh.
    if (!m_transcript.recordsChanges()) {
        m_transcript.recordChanges(true);
        m_transcriptChange.noteReset();
    }
    ChatTranscriptChange made = m_transcript.takeChange();
    made.status = made.status || !(m_transcript.status == status) || m_transcript.subagents != subagents;
    m_transcriptChange.merge(made);
    m_transcriptChanged = true;
    if (!m_inBatch)
        flushTranscriptChange();
}

template <typename F> void ClaudeChat::changeRequests(F&& change) {
    const std::optional<ChatQuestion> question = pendingQuestion();
    const std::optional<ChatPermission> permission = pendingPermission();
    change();
    if (pendingQuestion() != question)
        Q_EMIT pendingQuestionChanged();
    if (pendingPermission() != permission)
        Q_EMIT pendingPermissionChanged();
}

} // namespace kestro
