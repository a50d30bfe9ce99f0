#pragma once

#include "chat/ChatPanel.h"
#include "chat/engine/ChatCommand.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestro {

class ChatDraft;
class ClaudeChat;

// The slash commands the application answers itself, and the two ways out
// of a chat: resuming another conversation and running a command in the
// agent's own terminal screen. Main thread only; keeps nothing between
// calls but the services the application installs.
namespace ChatCommandRunner {

// One pane of the project's console, in the console's order.
struct Pane {
    // Names the pane for the console's other operations.
    QString id;
    // The conversation it shows: a chat pane's session id, or the lower-case
    // id of the agent a terminal pane runs; none for a plain terminal.
    std::optional<QString> sessionKey;
    // The chat of a chat pane; null for a terminal pane.
    const ClaudeChat* chat = nullptr;
};

// The console of a chat's project as the runner sees it.
class Console {
public:
    virtual ~Console() = default;
    virtual QList<Pane> panes() const = 0;
    virtual void focus(const QString& pane) = 0;
    // Swaps a chat pane to its terminal screen, and back.
    virtual void toggleView(const QString& pane) = 0;
    // The process id of a terminal pane's shell; 0 for a chat pane or a
    // shell that does not run.
    virtual qint64 shellProcess(const QString& pane) const = 0;
    // The process ids of `pid`'s direct children, in ascending order.
    virtual QList<qint64> childProcesses(qint64 pid) const = 0;
    // Types text into a terminal pane's shell as it stands.
    virtual void type(const QString& pane, const QString& text) = 0;
};

struct Timing {
    std::chrono::milliseconds controlTimeout{30000};
    std::chrono::milliseconds pollInterval{200};
    int polls = 150;
    // From the agent's process showing up to its screen taking typed keys:
    // the process has to stay that long.
    std::chrono::milliseconds settle{2500};
};

struct Services {
    // The console of the chat's project; null when the chat has none.
    std::function<std::unique_ptr<Console>(ClaudeChat& chat)> console;
    // The application's usage meter takes every usage answer.
    std::function<void(const QJsonObject& usage, const QDateTime& at)> ingestUsage;
    // Where the agent keeps its transcripts, a folder per project.
    std::function<QString()> projectsFolder;
    Timing timing;
};

// Installs the services and makes every chat draft run its native and
// terminal commands here.
void install(Services services);

void runNative(ChatNativeCommand command, const QString& arguments, ClaudeChat& chat, ChatDraft& draft);
void show(const ChatPanel& panel, ChatDraft& draft);
// Applies the value of a row chosen on `panel`.
void pick(const QString& value, const ChatPanel& panel, ClaudeChat& chat, ChatDraft& draft);
// Shows the conversation `sessionID`: in the pane that already shows it,
// else in this chat.
void resume(const QString& sessionID, ClaudeChat& chat, ChatDraft& draft);
// Swaps the chat's pane to its terminal screen and, once the agent runs
// there, types `typing`.
void runInTerminal(ClaudeChat& chat, const std::optional<QString>& typing);

// The permission mode `arguments` names, by identifier or by name in any
// case.
std::optional<QString> permissionMode(const QString& arguments);
// Whether `arguments` is a session id (a UUID in its usual form, either case).
bool isSessionID(const QString& arguments);

} // namespace ChatCommandRunner
} // namespace kestro
