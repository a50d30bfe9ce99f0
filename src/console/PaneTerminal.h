#pragma once

#include "console/PaneKind.h"
#include "console/PaneSnapshot.h"
#include "console/PaneStyle.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <QCoroTask>

#include <functional>
#include <optional>

namespace kestro {

// What the console needs of a terminal pane's session: who it is, what it
// runs, its view's visibility and focus, and the two reports it sends back.
// The live implementation wraps a `TerminalSession`; tests use a fake.
class PaneTerminal : public QObject {
    Q_OBJECT
public:
    ~PaneTerminal() override = default;

    // The session's own id.
    virtual QUuid id() const = 0;
    virtual PaneKind kind() const = 0;
    // The agent session of a Claude pane.
    virtual std::optional<QUuid> claudeSessionID() const = 0;
    // The shell's name until the shell or the agent sets a window title.
    virtual QString title() const = 0;
    // The folder the shell was started in.
    virtual QString startDirectory() const = 0;

    // Ends the shell: a hang-up to its process group.
    virtual void terminate() = 0;
    // Ends the agent that runs in the shell and leaves the shell running:
    // the shell's children get the termination signal, and those still
    // there after 50 checks 0.1 s apart the kill signal. Never fails.
    virtual QCoro::Task<> endClaude() = 0;
    // The saved form of the pane: kind, agent session, the shell's current
    // folder and, for a plain shell, its text. Name and style are left to
    // the console.
    virtual PaneSnapshot snapshot() const = 0;

    // Gives the terminal view the pane's font and colours.
    virtual void setStyle(const PaneStyle& style) = 0;
    // Hides or shows the terminal view (a parked console hides its views).
    virtual void setViewHidden(bool hidden) = 0;
    // Whether the view is in a window and not hidden, so that it can take the
    // keyboard focus at once.
    virtual bool canFocusNow() const = 0;
    // Makes the view its window's focus widget when it is in a window.
    virtual void focusView() = 0;
    // Whether the view holds the keyboard focus of the active window.
    virtual bool hasKeyboardFocus() const = 0;

    // Set by the console: the shell has ended, and a click went into the view.
    std::function<void()> onExit;
    std::function<void()> onFocus;

Q_SIGNALS:
    void titleChanged();
};

} // namespace kestro
