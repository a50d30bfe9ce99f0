#include "chat/engine/ClaudeChat.h"

#include "chat/engine/ChatLineReader.h"
#include "chat/engine/ChatOutputReader.h"
#include "chat/engine/ChatProtocol.h"
#include "platform/Background.h"
#include "platform/GroupProcess.h"
#include "platform/Log.h"
#include "platform/LoginShell.h"
#include "platform/ShellQuote.h"
#include "platform/Uuid.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <qcoro/qcorotimer.h>

#include <csignal>

namespace kestro {

namespace {

// Enough for a login shell to exec; it never waits on the agent itself.
constexpr int startTimeoutMs = 10000;

// Assignments at the front of the user's command set variables for the
// agent: captured first, the command itself second.
const QRegularExpression& leadingAssignments() {
    static const QRegularExpression assignments(QStringLiteral("^\\s*((?:[A-Za-z_][A-Za-z0-9_]*=\\S*\\s+)+)(\\S.*)$"),
                                                QRegularExpression::DotMatchesEverythingOption);
    return assignments;
}

// The program that the user's command line runs, when it is a plain word
// the shell can look up as it stands (no quotes, no spaces) and no
// assignment in front may change where it is found; else none.
QString programWord(const QString& base) {
    if (leadingAssignments().match(base).hasMatch())
        return {};
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QString word = base.split(blanks, Qt::SkipEmptyParts).value(0);
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./~+@%,:{}$-]+$"));
    return plain.match(word).hasMatch() ? word : QString();
}

} // namespace

ClaudeChat::ClaudeChat(const QUrl& folder, const std::optional<ClaudeSessionID>& sessionID, Services services,
                       QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_id(QUuid::createUuid()), m_folder(folder),
      m_errors(std::make_shared<ChatErrorLog>()) {
    m_reader = std::make_unique<ChatOutputReader>(this, [this](qint64 generation, QList<ChatEvent> batch, bool ended) {
        deliver(generation, std::move(batch), ended);
    });
    m_silence.setSingleShot(true);
    connect(&m_silence, &QTimer::timeout, this, [this] { probe(); });
    m_interruptDeadline.setSingleShot(true);
    connect(&m_interruptDeadline, &QTimer::timeout, this, [this] {
        if (m_isInterrupting && isRunning() && (m_state.is<State::Working>() || m_state.is<State::Starting>()))
            endUnanswering(QStringLiteral("Claude didn't stop when asked, so Kestro ended it. Send a message to "
                                          "start it again."));
    });
    m_promptGrace.setSingleShot(true);
    connect(&m_promptGrace, &QTimer::timeout, this, [this] {
        m_unbegunPrompts = 0;
        if (m_state.is<State::Working>() && !isWaitingForUser())
            setState(State::idle());
    });
    if (sessionID)
        m_sessionID = *sessionID;
    if (m_services.knownCommands)
        m_commands = m_services.knownCommands->value(m_folder);
    m_transcript.status.effort = m_services.effort(m_services.baseCommand(), m_folder);
    m_transcript.recordChanges(true);
    if (sessionID)
        loadHistory();
}

ClaudeChat::~ClaudeChat() {
    // Owners stop a chat before they drop it. Callers still waiting are let go
    // (they find the chat gone), and the reading thread ends. Nothing is
    // settled into a chat that is going.
    failReplies(false);
    m_reader.reset();
    // An agent told to stop just now is given the time a stop-and-wait gives
    // it, so that it ends the tools it runs in sessions of their own; killed
    // at once, it would leave them running.
    const auto grace = m_timing.exitCheckInterval * m_timing.exitChecks;
    for (GroupProcess* process : findChildren<GroupProcess*>(Qt::FindDirectChildrenOnly)) {
        process->disconnect(this);
        GroupProcess::endLater(process, int(grace.count()));
    }
}

std::optional<ChatQuestion> ClaudeChat::pendingQuestion() const {
    if (m_questions.isEmpty())
        return std::nullopt;
    return m_questions.first().question;
}

std::optional<ChatPermission> ClaudeChat::pendingPermission() const {
    if (m_permissions.isEmpty())
        return std::nullopt;
    return m_permissions.first();
}

qint64 ClaudeChat::processID() const { return isRunning() ? m_process->processId() : 0; }

bool ClaudeChat::isRunning() const { return m_process && m_process->isRunning(); }

void ClaudeChat::setRemoteControlValue(ChatRemoteControl value) {
    assign(m_remoteControl, std::move(value), &ClaudeChat::remoteControlChanged);
}

void ClaudeChat::remoteControlOff() {
    ChatRemoteControl value = m_remoteControl;
    value.phase = ChatRemoteControl::Off{};
    value.sessionURL.reset();
    setRemoteControlValue(std::move(value));
}

void ClaudeChat::loadHistory() {
    assign(m_isLoadingHistory, true, &ClaudeChat::isLoadingHistoryChanged);
    const ClaudeSessionID session = m_sessionID;
    auto load = m_services.loadTranscript;
    // The result is dropped once the chat is gone.
    Background::run(
        this,
        [session, load] {
            std::optional<ChatTranscript> saved = load(session);
            // The saved conversation's tasks ran in an agent process that
            // is gone: one whose end never reached the file ended with it,
            // as a live one does when its process ends. A task the live
            // process runs is the live transcript's, which keeps its own.
            if (saved)
                saved->stopRunningTasks();
            return saved;
        },
        [self = this, session](std::optional<ChatTranscript> saved) {
            if (self->m_sessionID != session)
                return;
            self->assign(self->m_isLoadingHistory, false, &ClaudeChat::isLoadingHistoryChanged);
            if (!saved)
                return;
            // The first prompt of the saved conversation names an untitled chat.
            std::optional<QString> prompt;
            for (const ChatMessage& message : std::as_const(saved->messages)) {
                if (message.role != ChatMessage::Role::user)
                    continue;
                if (!message.blocks.isEmpty())
                    if (const auto* text = message.blocks.first().as<ChatBlock::Text>())
                        prompt = text->text;
                break;
            }
            self->changeTranscript([&](ChatTranscript& t) { t.prepend(std::move(*saved)); });
            if (prompt && self->m_title == QLatin1String("Claude"))
                self->setTitle(title(*prompt));
        });
}

void ClaudeChat::send(const QString& text, const QList<ChatAttachment>& attachments) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() && attachments.isEmpty())
        return;
    const QString messageID = Uuid::uppercase(QUuid::createUuid());
    const ChatMessage message = ChatProtocol::userMessage(trimmed, attachments, m_folder, messageID);
    // A reply that is still streaming keeps streaming into its own message:
    // the agent finishes it before it takes up this turn.
    changeTranscript([&](ChatTranscript& t) { t.appendMessage(message); });
    if (m_title == QLatin1String("Claude") && !trimmed.isEmpty())
        setTitle(title(trimmed));
    if (!launchIfNeeded(true))
        return;
    write(ChatProtocol::userLine(trimmed, attachments, m_folder));
    ++m_unbegunPrompts;
    m_turnOver = false;
    const bool wasWorking = m_state.is<State::Working>();
    if (!wasWorking && !m_state.is<State::Waiting>()) {
        forgetEarlierErrors();
        m_lastHeard = Clock::now();
        setState(State::working());
    }
    // A prompt to an agent that has said nothing for a while asks at once
    // whether it still answers.
    if (wasWorking && Clock::now() - m_lastHeard >= m_timing.silenceBeforePromptProbe)
        probe();
    else
        watchSilence();
}

void ClaudeChat::watchSilence() {
    if (!isRunning() || !(m_state.is<State::Working>() || m_state.is<State::Starting>())) {
        m_silence.stop();
        return;
    }
    if (!m_isProbing)
        m_silence.start(m_timing.silenceBeforeProbe);
}

QCoro::Task<> ClaudeChat::probe() {
    if (m_isProbing || !isRunning() || !m_input)
        co_return;
    m_isProbing = true;
    m_silence.stop();
    QPointer<ClaudeChat> self(this);
    const qint64 generation = m_generation;
    // Any answer will do, an error included: the agent reads its input.
    const Expected<QByteArray> answer = co_await control(QStringLiteral("mcp_status"));
    if (!self)
        co_return;
    m_isProbing = false;
    if (generation != m_generation)
        co_return;
    // Only a turn that still waits on the agent is given up.
    if (!answer && answer.error() == notAnswered && isRunning() &&
        (m_state.is<State::Working>() || m_state.is<State::Starting>())) {
        endUnanswering(QStringLiteral("Claude stopped answering, so Kestro ended it. Send a message to start it "
                                      "again."));
        co_return;
    }
    watchSilence();
}

void ClaudeChat::endUnanswering(const QString& why) {
    qCWarning(lcChat) << "ended agent" << processID() << "of session" << m_sessionID << ":" << why;
    // An agent that no longer answers may not take the termination signal
    // either: it is killed when it outlives the wait. The stop itself is
    // done before the wait begins.
    stopAndWait();
    setState(State::failed(why));
}

bool ClaudeChat::launchIfNeeded(bool turn) {
    if (isRunning() && m_input)
        return true;
    m_services.installHooks();
    m_services.clearAttention(m_sessionID.key());

    QStringList flags{QStringLiteral("-p"),
                      QStringLiteral("--input-format"),
                      QStringLiteral("stream-json"),
                      QStringLiteral("--output-format"),
                      QStringLiteral("stream-json"),
                      QStringLiteral("--verbose"),
                      QStringLiteral("--include-partial-messages"),
                      QStringLiteral("--permission-prompt-tool"),
                      QStringLiteral("stdio")};
    flags << (m_services.hasTranscript(m_sessionID) ? QStringLiteral("--resume") : QStringLiteral("--session-id"))
          << m_sessionID.key();
    flags << m_services.mcpConfigFlags();

    // The user's login shell runs the agent, so that the PATH its login
    // files set finds it, as in a terminal pane.
    const QString shell = m_services.shell.isEmpty() ? LoginShell::path() : m_services.shell;
    const LoginShell::Command command =
        LoginShell::command(shell, launchScript(m_services.baseCommand(), flags, shell, m_folder.toLocalFile()));
    if (const QFileInfo shellFile(command.shell); !shellFile.isFile() || !shellFile.isExecutable()) {
        setState(State::failed(QStringLiteral("Couldn't start Claude: no shell can run at ") + command.shell));
        return false;
    }
    auto* process = new GroupProcess(this);
    process->setProgram(command.program);
    process->setArguments(command.arguments);
    process->setWorkingDirectory(m_folder.toLocalFile());
    QProcessEnvironment environment;
    const QMap<QString, QString> variables =
        m_services.environment(m_sessionID.key(), m_folder.toLocalFile(), command.shell);
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        environment.insert(it.key(), it.value());
    for (auto it = command.environment.cbegin(); it != command.environment.cend(); ++it)
        environment.insert(it.key(), it.value());
    environment.insert(QStringLiteral("TERM"), QStringLiteral("dumb"));
    process->setProcessEnvironment(environment);

    const qint64 generation = ++m_generation;
    auto lines = std::make_shared<ChatLineReader>();
    {
        std::lock_guard guard(m_errors->lock);
        m_errors->clear();
    }
    m_loginDone = false;
    m_agentAnswered = false;
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process, lines, generation] {
        const QByteArray bytes = process->readAllStandardOutput();
        if (generation == m_generation && !bytes.isEmpty())
            m_reader->read(lines, generation, bytes);
    });
    connect(process, &QProcess::readyReadStandardError, this, [this, process, generation] {
        const QByteArray bytes = process->readAllStandardError();
        if (generation != m_generation)
            return;
        std::lock_guard guard(m_errors->lock);
        m_errors->append(bytes);
        takeLoginMark();
    });
    connect(process, &QProcess::finished, this, [this, process, lines, generation](int code, QProcess::ExitStatus how) {
        // The child has been reaped; what it wrote last is still in the pipes.
        const QByteArray out = process->readAllStandardOutput();
        const QByteArray err = process->readAllStandardError();
        if (generation == m_generation) {
            m_exitCode = how == QProcess::NormalExit ? code : -1;
            if (!err.isEmpty()) {
                std::lock_guard guard(m_errors->lock);
                m_errors->append(err);
                takeLoginMark();
            }
            if (!out.isEmpty())
                m_reader->read(lines, generation, out);
            m_reader->end(lines, generation);
        }
        process->deleteLater();
    });

    process->start();
    if (!process->waitForStarted(startTimeoutMs)) {
        const QString description = process->errorString();
        process->disconnect(this);
        process->kill();
        process->waitForFinished(startTimeoutMs);
        delete process;
        setState(State::failed(QStringLiteral("Couldn't start Claude: ") + description));
        return false;
    }
    qCInfo(lcChat) << "started agent" << process->processId() << "for session" << m_sessionID;

    m_process = process;
    m_input = process;
    m_shell = command.shell;
    m_exitCode = -1;
    m_isStopping = false;
    m_isInterrupting = false;
    m_agentPermissionMode.reset();
    changeTranscript([](ChatTranscript& t) {
        t.earlierCost += t.runCost;
        t.runCost = 0;
    });
    if (turn)
        setState(State::starting());
    write(ChatProtocol::initializeRequest(ChatProtocol::requestID(QStringLiteral("initialize"))));
    return true;
}

QString ClaudeChat::script(const QString& base, const QStringList& flags, bool zsh) {
    QStringList quoted;
    quoted.reserve(flags.size());
    for (const QString& flag : flags)
        quoted.append(ShellQuote::quoted(flag));
    const QString joined = quoted.join(QLatin1Char(' '));
    // zsh's "exec" runs a function of the program's name: "command" there
    // runs the program. Other shells' "exec" runs programs only, and takes
    // "command" for one.
    const QString exec = zsh ? QStringLiteral("exec command ") : QStringLiteral("exec ");

    // "exec" takes only a program, so assignments stand before it.
    const QRegularExpressionMatch match = leadingAssignments().match(base);
    if (match.hasMatch())
        return match.captured(1) + exec + match.captured(2) + QLatin1Char(' ') + joined;

    const QString firstWord = base.split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0);
    return (firstWord.contains(QLatin1Char('=')) ? QStringLiteral("exec ") : exec) + base + QLatin1Char(' ') + joined;
}

QString ClaudeChat::launchScript(const QString& base, const QStringList& flags, const QString& shell,
                                 const QString& folder) {
    // Whatever the login files wrote on standard error comes before the mark.
    QString text = QStringLiteral("printf '%s\\n' ") + ShellQuote::quoted(loginDoneMark) + QStringLiteral(" >&2; ");
    // The agent works in the chat's folder even when the login files went
    // elsewhere.
    if (!folder.isEmpty())
        text += QStringLiteral("cd -P -- ") + ShellQuote::quoted(folder) + QStringLiteral(" || exit; ");
    if (const QString program = programWord(base); !program.isEmpty()) {
        const QString found = QStringLiteral("command -v ") + program + QStringLiteral(" >/dev/null 2>&1");
        // Many users put their PATH in the files only an interactive shell
        // reads (~/.bashrc, ~/.zshrc: where version managers of node write
        // it), and type `claude` in terminals that read them. The login
        // shell not finding it, the PATH of an interactive one is asked:
        // in a session of its own (so that it never waits on a terminal),
        // reading nothing, and for a few seconds at most. The mark ends its
        // line: what the start-up files print may lack a line end of its own.
        if (!shell.isEmpty())
            text += found + QStringLiteral(" || { kestro_path=$(timeout 10 setsid ") + ShellQuote::quoted(shell) +
                    QStringLiteral(" -ic ") + ShellQuote::quoted(QStringLiteral("echo ") + interactivePathMark +
                                                                QStringLiteral("; printenv PATH")) +
                    QStringLiteral(" </dev/null 2>/dev/null | sed -n '/") + interactivePathMark +
                    QStringLiteral("$/{n;p;q;}'); [ -z \"$kestro_path\" ] || PATH=$kestro_path; "
                                   "unset kestro_path; }; ");
        text += found + QStringLiteral(" || { printf '%s%s\\n' ") + ShellQuote::quoted(missingProgramMark) +
                QStringLiteral(" \"$PATH\" >&2; exit 127; }; ");
    }
    // Login files may set PATH anew (Debian's /etc/profile does): the
    // application's scripts go first after them.
    text += QStringLiteral("[ -z \"$KESTRO_BIN\" ] || [ \"${PATH%%:*}\" = \"$KESTRO_BIN\" ] || "
                           "PATH=\"$KESTRO_BIN:$PATH\"; ");
    return text + script(base, flags, QFileInfo(shell).fileName() == QLatin1String("zsh"));
}

QString ClaudeChat::missingProgramText(const QString& base, const QString& shell, const QString& path) {
    const QString program = programWord(base);
    const QStringList folders = path.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const QString where = folders.isEmpty() ? QStringLiteral("an empty PATH") : folders.join(QStringLiteral(", "));
    const QString shellName = QFileInfo(shell).fileName();
    return QStringLiteral("Claude Code wasn't found: your login shell (%1) looked for \u201c%2\u201d in %3. "
                          "Install it with \u201cnpm install -g @anthropic-ai/claude-code\u201d, or put the folder "
                          "that holds it on PATH in %4, then send your message again.")
        .arg(shellName, program, where, LoginShell::loginFiles(shell));
}

QString ClaudeChat::endedInLoginText(const QString& shell, int exitCode, const QString& errors) {
    QString text = QStringLiteral("Claude didn't start: ") +
                   LoginShell::endedText(shell, QStringLiteral("before it got to it"), exitCode, 0,
                                         QStringLiteral("send your message again"));
    if (!errors.isEmpty())
        text += QStringLiteral("\n\n") + errors;
    return text;
}

void ClaudeChat::takeLoginMark() {
    if (!m_loginDone)
        m_loginDone = m_errors->takeThrough(QByteArrayView(loginDoneMark.data(), loginDoneMark.size()));
}

void ClaudeChat::forgetEarlierErrors() {
    // Until the login files are done, what they wrote is kept: it says why
    // a start failed.
    if (!m_loginDone)
        return;
    std::lock_guard guard(m_errors->lock);
    m_errors->clear();
}

void ClaudeChat::write(const QByteArray& line) {
    // QProcess keeps the bytes in order and hands them to the pipe as it
    // takes them, so a write never blocks the window. A write to an agent
    // that has gone fails quietly: broken pipes raise no signal here.
    if (!m_input || !m_input->isRunning())
        return;
    m_input->write(line);
}

void ClaudeChat::deliver(qint64 generation, QList<ChatEvent> batch, bool ended) {
    if (generation != m_generation)
        return;
    m_lastHeard = Clock::now();
    m_agentAnswered = m_agentAnswered || !batch.isEmpty();
    handle(batch);
    if (ended)
        processEnded();
    else
        watchSilence();
}

void ClaudeChat::settleAfterProcess() {
    // Nothing the gone process asked for can be answered any more.
    changeRequests([this] {
        m_questions.clear();
        m_permissions.clear();
    });
    failReplies();
    remoteControlOff();
    m_agentPermissionMode.reset();
    m_unbegunPrompts = 0;
    m_turnOver = false;
    m_promptGrace.stop();
    m_silence.stop();
    m_interruptDeadline.stop();
    // The agent's tasks live in its process: none of them goes on without it.
    changeTranscript([](ChatTranscript& t) {
        t.finishTurn();
        t.stopRunningTasks();
    });
}

void ClaudeChat::processEnded() {
    m_process = nullptr;
    m_input = nullptr;
    settleAfterProcess();
    m_services.clearAttention(m_sessionID.key());
    if (m_isStopping)
        return;
    if (m_state.is<State::Starting>() || m_state.is<State::Working>() || m_state.is<State::Waiting>()) {
        const QString tail = m_errors->tail().trimmed();
        if (!m_loginDone && !m_agentAnswered) {
            setState(State::failed(endedInLoginText(m_shell, m_exitCode, tail)));
            return;
        }
        const qsizetype mark = tail.lastIndexOf(missingProgramMark);
        if (m_exitCode == 127 && mark >= 0) {
            const QString path = tail.mid(mark + missingProgramMark.size()).section(QLatin1Char('\n'), 0, 0);
            setState(State::failed(missingProgramText(m_services.baseCommand(), m_shell, path)));
            return;
        }
        setState(State::failed(tail.isEmpty() ? QStringLiteral("Claude stopped unexpectedly. Send a message to "
                                                               "start it again.")
                                              : tail));
    }
}

QString ClaudeChat::title(const QString& text) {
    static const QRegularExpression lineBreak(QStringLiteral("\\R"));
    QStringList lines;
    for (const QString& line : text.split(lineBreak)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    if (lines.size() >= 2 && lines.first().startsWith(QLatin1Char('@')))
        lines.removeFirst();
    const QString candidate = lines.isEmpty() ? text : lines.first();

    // Counted in user-perceived characters.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, candidate);
    int count = 0;
    qsizetype cut = -1;
    while (graphemes.toNextBoundary() >= 0) {
        ++count;
        if (count == 39)
            cut = graphemes.position();
        if (count > 40)
            return candidate.left(cut).trimmed() + QChar(0x2026);
    }
    return candidate;
}

// ---- Stopping, interrupting, answering, switching.

void ClaudeChat::stop() {
    m_isStopping = true;
    ++m_generation;
    if (m_input) {
        m_input->closeWriteChannel();
        m_input = nullptr;
    }
    if (m_process && m_process->isRunning())
        m_process->signalGroup(SIGTERM);
    // The process object stays until it has been reaped, then deletes itself.
    m_process = nullptr;
    settleAfterProcess();
    setState(State::idle());
    m_services.clearAttention(m_sessionID.key());
}

QCoro::Task<> ClaudeChat::stopAndWait() {
    QPointer<GroupProcess> process = m_process;
    const Timing timing = m_timing;
    stop();
    if (!process)
        co_return;
    for (int check = 0; check < timing.exitChecks; ++check) {
        if (!process || !process->isRunning())
            co_return;
        co_await QCoro::sleepFor(timing.exitCheckInterval);
    }
    if (process && process->isRunning()) {
        qCInfo(lcChat) << "agent" << process->processId() << "outlived its stop; killing its group";
        process->signalGroup(SIGKILL);
    }
}

void ClaudeChat::interrupt() {
    if (!isRunning())
        return;
    const QString interrupted = QStringLiteral("The user interrupted.");
    changeRequests([&] {
        if (!m_questions.isEmpty()) {
            for (const Ask& ask : std::as_const(m_questions))
                write(ChatProtocol::deny(ask.question.id, interrupted));
            m_questions.clear();
            setState(State::working());
        }
        for (const ChatPermission& permission : std::as_const(m_permissions))
            write(ChatProtocol::deny(permission.id, interrupted));
        m_permissions.clear();
    });
    m_isInterrupting = true;
    if (m_input)
        write(ChatProtocol::interruptRequest(ChatProtocol::requestID(QStringLiteral("interrupt"))));
    else
        ::kill(static_cast<pid_t>(m_process->processId()), SIGINT);
    m_interruptDeadline.start(m_timing.interruptTimeout);
}

void ClaudeChat::respond(const ChatPermission& permission, bool allow) {
    if (m_permissions.isEmpty() || m_permissions.first().id != permission.id)
        return;
    write(allow ? ChatProtocol::allow(permission.id, permission.input)
                : ChatProtocol::deny(permission.id, QStringLiteral("The user declined this tool use.")));
    changeRequests([this] { m_permissions.removeFirst(); });
    requestsSettled();
}

void ClaudeChat::answer(const ChatQuestion& question, const QMap<QString, QString>& answers) {
    if (m_questions.isEmpty() || m_questions.first().question.id != question.id)
        return;
    const QByteArray input = m_questions.first().input;
    if (input.isEmpty())
        return;
    write(ChatProtocol::allow(question.id, input, answers));
    changeRequests([this] { m_questions.removeFirst(); });
    requestsSettled();
}

void ClaudeChat::switchSession(const std::optional<ClaudeSessionID>& sessionID) {
    stop();
    assign(m_sessionID, sessionID.value_or(ClaudeSessionID::make()), &ClaudeChat::sessionIDChanged);
    changeTranscript([](ChatTranscript& t) {
        ChatTranscript fresh;
        fresh.status.effort = t.status.effort;
        t = std::move(fresh);
    });
    setTitle(QStringLiteral("Claude"));
    assign(m_chosenModel, std::optional<QString>(), &ClaudeChat::chosenModelChanged);
    remoteControlOff();
    if (sessionID)
        loadHistory();
    launchIfNeeded(false);
}

} // namespace kestro
