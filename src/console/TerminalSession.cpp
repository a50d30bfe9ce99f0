#include "console/TerminalSession.h"

#include "attention/ClaudeAttention.h"
#include "browser/BrowserBridge.h"
#include "console/ClaudeLauncher.h"
#include "console/PaneEnvironment.h"
#include "platform/LoginShell.h"
#include "platform/ProcessInspector.h"
#include "console/TerminalStore.h"
#include "platform/Log.h"
#include "platform/Uuid.h"
#include "vt/Terminal.h"
#include "vt/TerminalScreen.h"

#include <QClipboard>
#include <QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QProcessEnvironment>
#include <QSet>
#include <QStringDecoder>
#include <QTimer>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <unistd.h>

namespace kestro {

namespace {

const QString kBannerLead = QStringLiteral("\u2500\u2500 restored ");

QString trimmedOfSpacesAndTabs(const QString& line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && (line.at(begin) == u' ' || line.at(begin) == u'\t'))
        ++begin;
    while (end > begin && (line.at(end - 1) == u' ' || line.at(end - 1) == u'\t'))
        --end;
    return line.mid(begin, end - begin);
}

// Sends `signal` to what runs in the shell: a child that leads a process
// group other than the shell's gets it with its whole group (once per group),
// any other child alone.
void signalChildren(pid_t shell, const QList<pid_t>& children, int signal) {
    const pid_t shellGroup = ::getpgid(shell);
    QSet<pid_t> groups;
    for (const pid_t child : children) {
        const pid_t group = ::getpgid(child);
        if (group > 1 && group != shellGroup) {
            if (!groups.contains(group)) {
                groups.insert(group);
                ::kill(-group, signal);
            }
        } else {
            ::kill(child, signal);
        }
    }
}

QCoro::Task<> sleepOnTimer(std::chrono::milliseconds duration) { co_await QCoro::sleepFor(duration); }

} // namespace

TerminalSession::TerminalSession(PaneKind kind, const QString& directory, const std::optional<QString>& project,
                                 const std::optional<PaneSnapshot>& snapshot, ViewFactory makeView, QObject* parent)
    : sleeper(sleepOnTimer), m_id(QUuid::createUuid()), m_kind(kind), m_terminal(std::make_unique<Terminal>()),
      m_makeView(std::move(makeView)) {
    setParent(parent);
    if (kind == PaneKind::claude)
        m_claudeSessionID = snapshot && snapshot->claudeSessionID ? *snapshot->claudeSessionID : ClaudeSessionID::make();

    m_startDirectory = snapshot && QFileInfo(snapshot->directory).isDir() ? snapshot->directory : directory;

    m_shell = LoginShell::path();
    const QString shellName = QFileInfo(m_shell).fileName();
    m_title = shellName;

    connect(m_terminal.get(), &Terminal::titleChanged, this, &TerminalSession::setTitle);
    connect(m_terminal.get(), &Terminal::finished, this, &TerminalSession::processExited);
    // What a program in the pane copies (an editor's yank, a multiplexer's
    // copy mode, the agent's copy command) goes where the user pastes from.
    connect(m_terminal.get(), &Terminal::copied, this, [](const QString& text, bool selection) {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return;
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(text, QClipboard::Clipboard);
        if (selection && clipboard->supportsSelection())
            clipboard->setText(text, QClipboard::Selection);
    });
    connect(m_terminal.get(), &Terminal::inputWithoutProcess, this, [this](const QByteArray& bytes) {
        if (m_endedAtStart && bytes == "\r")
            startAgain();
    });
    // The view comes first: the shell starts with the grid it fits.
    view();

    if (snapshot && snapshot->scrollback && !snapshot->scrollback->isEmpty())
        m_terminal->feed(replayText(*snapshot->scrollback, restoredBanner(QDateTime::currentDateTime())));

    ClaudeAttention::clear(paneKey());

    m_project = project.value_or(directory);

    if (!m_view) {
        startShell();
        return;
    }
    // Until the view is placed: what is typed or sent meanwhile goes in
    // once the shell runs.
    m_awaitsView = true;
    m_terminal->holdInput();
    m_patience = new QTimer(this);
    m_patience->setSingleShot(true);
    connect(m_patience, &QTimer::timeout, this, &TerminalSession::startShell);
    m_patience->start(kViewPatienceMs);
}

void TerminalSession::viewPlaced() {
    if (m_awaitsView)
        startShell();
}

void TerminalSession::startShell() {
    const bool held = std::exchange(m_awaitsView, false);
    if (m_patience)
        m_patience->stop();
    // The shell's environment as it starts (and the bridge's files put in
    // place for it), not as the pane was made.
    const QMap<QString, QString> variables = PaneEnvironment::variables(paneKey(), m_project, m_shell);
    QStringList environment;
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        environment.append(it.key() + u'=' + it.value());
    m_kestroBin = variables.value(QStringLiteral("KESTRO_BIN"));
    const BrowserBridge::LoginStart login = BrowserBridge::loginStart(m_shell);
    const Status started = m_terminal->start(m_shell, login.arguments, environment, login.argv0, m_startDirectory);
    if (!started) {
        qCWarning(lcConsole) << "Couldn’t start the shell" << m_shell << ":" << started.error();
        m_terminal->releaseInput({});
        m_endedAtStart = true;
        showNote(QStringLiteral("Couldn’t start your login shell (%1): %2. Press Enter to try again.")
                     .arg(QFileInfo(m_shell).fileName(), started.error()));
        return;
    }
    m_started.start();
    if (!m_claudeSessionID) {
        if (held)
            m_terminal->releaseInput({});
        return;
    }
    // Typed while the shell still starts, the line would be echoed by the
    // terminal and drawn again by the shell's line editor, or taken as the
    // answer to a question its login files ask. A shell with a line editor
    // gets it once the editor reads: the shell itself in the foreground,
    // canonical mode and echo off. One without gets it once the shell has
    // shown something and paused (its prompt), or at most kLineWaitMs. Keys
    // the user types meanwhile are held and go in after the line, so they
    // reach the agent instead of breaking its line.
    m_terminal->holdInput();
    m_keysThrough = false;
    m_claudeLine = typedLine(m_shell, m_kestroBin, ClaudeLauncher::command(*m_claudeSessionID));
    if (!m_quiet) {
        m_quiet = new QTimer(this);
        m_quiet->setSingleShot(true);
        m_quiet->setInterval(kQuietMs);
        connect(m_quiet, &QTimer::timeout, this, [this] {
            if (!m_promptCheck->isActive())
                typeClaudeLine();
        });
        connect(m_terminal.get(), &Terminal::damaged, m_quiet, [this] {
            if (!m_claudeLine.isEmpty())
                m_quiet->start();
        });
        m_lineWait = new QTimer(this);
        m_lineWait->setSingleShot(true);
        m_lineWait->setInterval(kLineWaitMs);
        connect(m_lineWait, &QTimer::timeout, this, &TerminalSession::typeClaudeLine);
        m_promptCheck = new QTimer(this);
        m_promptCheck->setInterval(kPromptCheckMs);
        connect(m_promptCheck, &QTimer::timeout, this, &TerminalSession::checkPrompt);
    }
    if (editsItsLine(m_shell))
        m_promptCheck->start();
    else
        m_lineWait->start();
}

bool TerminalSession::editsItsLine(const QString& shell) {
    static const QStringList editing{QStringLiteral("bash"), QStringLiteral("rbash"), QStringLiteral("zsh"),
                                     QStringLiteral("fish"), QStringLiteral("mksh"),  QStringLiteral("lksh"),
                                     QStringLiteral("tcsh")};
    // "ksh" is mksh on some systems and ksh93 (no line editor unless asked
    // for) on others.
    const QFileInfo info(shell);
    return editing.contains(info.fileName()) || editing.contains(QFileInfo(info.canonicalFilePath()).fileName());
}

void TerminalSession::checkPrompt() {
    const pid_t shell = m_terminal->processId();
    const std::optional<PseudoTerminal::Reader> reader = m_terminal->inputReader();
    if (m_claudeLine.isEmpty() || shell <= 0 || !reader)
        return;
    if (reader->foregroundGroup == shell && !reader->canonical && !reader->echo) {
        typeClaudeLine();
        return;
    }
    // Not at the prompt: a `read` in a login file, a program that asks for a
    // passphrase, or the login files still at work. Where the system does
    // not tell what a process waits for, output that has paused stands for
    // a question.
    const bool asking =
        ProcessInspector::groupWaitsForInput(reader->foregroundGroup).value_or(!m_quiet->isActive());
    if (asking == m_keysThrough)
        return;
    m_keysThrough = asking;
    if (asking)
        m_terminal->releaseInput({});
    else
        m_terminal->holdInput();
}

void TerminalSession::startAgain() {
    if (!m_endedAtStart)
        return;
    m_endedAtStart = false;
    m_ending = false;
    m_terminal->feed(QStringLiteral("\x1b[?25h"));
    startShell();
}

void TerminalSession::typeClaudeLine() {
    if (m_claudeLine.isEmpty())
        return;
    m_quiet->stop();
    m_lineWait->stop();
    m_promptCheck->stop();
    QString line = std::exchange(m_claudeLine, QString());
    // Login files that end with a `cd` (to a favourite folder, say) would
    // start the agent there, on another project's files.
    const std::optional<QString> now = ProcessInspector::currentDirectory(m_terminal->processId());
    const QString wanted = QFileInfo(m_startDirectory).canonicalFilePath();
    if (now && !wanted.isEmpty() && *now != wanted)
        line.prepend(backToFolder(m_shell, m_startDirectory));
    m_terminal->releaseInput(line.toUtf8());
}

// A session that goes away takes its shell with it, so that no shell or
// agent outlives its pane.
TerminalSession::~TerminalSession() {
    onExit = nullptr;
    onFocus = nullptr;
    disconnect(m_terminal.get(), nullptr, this, nullptr);
    terminate();
    delete m_view.data();
}

QObject* TerminalSession::view() {
    if (!m_view && m_makeView)
        m_view = m_makeView(*this);
    return m_view;
}

void TerminalSession::setTitle(const QString& title) {
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty() || trimmed == m_title)
        return;
    m_title = trimmed;
    Q_EMIT titleChanged();
}

void TerminalSession::processExited(int exitCode, int signal) {
    ClaudeAttention::clear(paneKey());
    // Nothing is typed into a shell that is gone: neither the claude line
    // nor keys held for after it.
    m_claudeLine.clear();
    if (m_quiet) {
        m_quiet->stop();
        m_lineWait->stop();
        m_promptCheck->stop();
    }
    m_terminal->releaseInput({});
    if (!m_ending && m_started.isValid() && !outlivedStart()) {
        qCInfo(lcConsole) << "The shell" << m_shell << "ended as it started:" << exitCode << signal;
        // It is started again only when the user asks (Enter): one that
        // ends at once would otherwise start and end without end.
        m_endedAtStart = true;
        m_terminal->screen().leaveProgramModes();
        showNote(endedAtStartText(m_shell, exitCode, signal));
        return;
    }
    if (onExit)
        onExit();
}

QString TerminalSession::endedAtStartText(const QString& shell, int exitCode, int signal) {
    QString text = LoginShell::endedText(shell, QStringLiteral("as it started"), exitCode, signal,
                                         QStringLiteral("press Enter to start it again"));
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

void TerminalSession::showNote(const QString& text) {
    // The terminal keeps a note as one line (its rows joined), with no
    // trailing blanks.
    const QString line = trimmedOfSpacesAndTabs(text);
    if (!m_notes.contains(line))
        m_notes.append(line);
    m_terminal->feed(noteText(text));
}

QString TerminalSession::noteText(const QString& text) {
    // Plain dim text on a line of its own, with no cursor left blinking
    // below it.
    return QStringLiteral("\x1b[0m\r\n\x1b[2m") + text + QStringLiteral("\x1b[0m\r\n\x1b[?25l");
}

void TerminalSession::terminate() {
    // A shell that has not started yet never will; one that runs ends on
    // purpose, not as it started.
    m_awaitsView = false;
    m_ending = true;
    m_endedAtStart = false;
    if (m_patience)
        m_patience->stop();
    if (m_terminal->processId() > 0)
        m_terminal->terminate();
}

PaneSnapshot TerminalSession::snapshot() const {
    return TerminalStore::captureTerminal(m_kind, m_claudeSessionID, m_terminal->processId(), m_startDirectory,
                                          [this] { return scrollbackText(); });
}

QString TerminalSession::scrollbackText() const { return scrollbackText(m_terminal->normalBufferText(), m_notes); }

qint64 TerminalSession::processId() const { return m_terminal->processId(); }

void TerminalSession::send(const QString& text) { m_terminal->send(text); }

QCoro::Task<> TerminalSession::endClaude() {
    // Only values are used after the first suspension: the session may be
    // gone by then.
    const pid_t shell = m_terminal->processId();
    const auto sleep = sleeper;
    if (shell < 1)
        co_return;
    QList<pid_t> children = ProcessInspector::childPIDs(shell);
    if (children.isEmpty())
        co_return;
    signalChildren(shell, children, SIGTERM);
    for (int check = 0; check < 50; ++check) {
        if (ProcessInspector::childPIDs(shell).isEmpty())
            co_return;
        co_await sleep(std::chrono::milliseconds(100));
    }
    signalChildren(shell, ProcessInspector::childPIDs(shell), SIGKILL);
}

QString TerminalSession::restoredBanner(const QDateTime& now) {
    QString stamp;
    const std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale(QLocale::system().name().toUtf8().constData())));
    if (format) {
        icu::UnicodeString text;
        format->format(static_cast<UDate>(now.toMSecsSinceEpoch()), text);
        stamp = QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
    } else {
        stamp = QLocale::system().toString(now, QLocale::ShortFormat);
    }
    return QStringLiteral("\r\n\x1b[2m") + kBannerLead + stamp + QStringLiteral(" \u2500\u2500\x1b[0m\r\n");
}

QString TerminalSession::replayText(const QString& saved, const QString& banner) {
    // No more than a save keeps: a store edited or damaged by hand could hold
    // far more, and the terminal reads all of it before the window shows.
    QStringView scrollback = saved;
    int newlines = 0;
    for (qsizetype i = scrollback.size() - 1; i >= 0; --i) {
        if (scrollback[i] == u'\n' && ++newlines == maxScrollbackLines) {
            scrollback = scrollback.sliced(i + 1);
            break;
        }
    }
    if (scrollback.size() > maxReplayedChars) {
        scrollback = scrollback.last(maxReplayedChars);
        if (scrollback.front().isLowSurrogate())
            scrollback = scrollback.sliced(1);
    }
    QString text;
    text.reserve(scrollback.size() + scrollback.count(u'\n') + banner.size());
    for (const QChar c : scrollback) {
        const char16_t u = c.unicode();
        if (u == u'\n') {
            text += QStringLiteral("\r\n");
            continue;
        }
        const bool control = (u < 0x20 && u != u'\r' && u != u'\t') || u == 0x7F || (u >= 0x80 && u <= 0x9F);
        if (!control)
            text += c;
    }
    return text + banner;
}

QString TerminalSession::typedLine(const QString& shell, const QString& kestroBin, const QString& command) {
    const QString name = QFileInfo(shell).fileName();
    const bool prefixed = (name == u"bash" || name == u"sh") && !kestroBin.isEmpty();
    return (prefixed ? QStringLiteral("PATH=\"$KESTRO_BIN:$PATH\" ") : QString()) + command + u'\n';
}

QString TerminalSession::backToFolder(const QString& shell, const QString& folder) {
    const auto control = [](QChar c) { return c.category() == QChar::Other_Control; };
    if (folder.isEmpty() || std::any_of(folder.cbegin(), folder.cend(), control))
        return {};
    const QString name = QFileInfo(shell).fileName();
    static const QStringList posix{QStringLiteral("sh"),   QStringLiteral("bash"), QStringLiteral("zsh"),
                                   QStringLiteral("ksh"),  QStringLiteral("mksh"), QStringLiteral("ksh93"),
                                   QStringLiteral("dash"), QStringLiteral("yash"), QStringLiteral("ash")};
    QString quoted = folder;
    if (posix.contains(name)) {
        quoted.replace(u'\'', QStringLiteral("'\\''"));
    } else if (name == u"fish") {
        // Inside fish's single quotes a backslash escapes a quote or a backslash.
        quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    } else if (name == u"csh" || name == u"tcsh") {
        // csh expands "!" even inside single quotes.
        if (quoted.contains(u'\'') || quoted.contains(u'!'))
            return {};
    } else {
        return {};
    }
    return QStringLiteral("cd '") + quoted + QStringLiteral("' && ");
}

QString TerminalSession::scrollbackText(const QByteArray& buffer, const QStringList& notes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(buffer);
    if (decoder.hasError())
        return {};
    QStringList lines = text.split(u'\n');
    lines.removeIf([&notes](const QString& line) { return line.startsWith(kBannerLead) || notes.contains(line); });
    while (!lines.isEmpty() && trimmedOfSpacesAndTabs(lines.last()).isEmpty())
        lines.removeLast();
    if (!lines.isEmpty()) {
        const QString last = trimmedOfSpacesAndTabs(lines.last());
        if (last.endsWith(u'%') || last.endsWith(u'$') || last.endsWith(u'#') || last.endsWith(u'>'))
            lines.removeLast();
    }
    if (lines.size() > maxScrollbackLines)
        lines = lines.mid(lines.size() - maxScrollbackLines);
    return lines.join(u'\n');
}

} // namespace kestro
