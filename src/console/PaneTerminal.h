#pragma once

#include "platform/FocusIntent.h"
#include "console/PaneKind.h"
#include "console/PaneSnapshot.h"
#include "console/PaneStyle.h"
#include "platform/ClaudeSessionID.h"
#include "platform/Uuid.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <QCoroTask>

#include <functional>
#include <optional>

namespace kestro {

// What the console needs of a terminal pane's session: who it is, what it
// runs, the state its view follows (style, hidden, a focus to take) and the
// two reports it sends back. `TerminalSession` is the live one; tests use a
// fake.
class PaneTerminal : public QObject {
    Q_OBJECT
public:
    ~PaneTerminal() override = default;

    // The session's own id.
    virtual QUuid id() const = 0;
    virtual PaneKind kind() const = 0;
    // The agent session of a Claude pane.
    virtual std::optional<ClaudeSessionID> claudeSessionID() const = 0;
    // The key of the agent session when there is one, else the session's
    // own id in lower case: KESTRO_PANE and the pane's attention file.
    QString paneKey() const {
        const std::optional<ClaudeSessionID> claude = claudeSessionID();
        return claude ? claude->key() : Uuid::lowercase(id());
    }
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
    // The process id of the shell; 0 when none runs.
    virtual qint64 processId() const = 0;
    // Types `text` into the shell as it stands (no line ending added).
    virtual void send(const QString& text) = 0;

    // ---- what the view follows ----
    // The pane's font and colours (each store is announced; the view
    // applies only a change).
    const PaneStyle& style() const { return m_style; }
    void setStyle(const PaneStyle& style) {
        m_style = style;
        Q_EMIT styleChanged();
    }
    // Hidden while the console is parked.
    bool isViewHidden() const { return m_viewHidden; }
    void setViewHidden(bool hidden) {
        if (hidden == m_viewHidden)
            return;
        m_viewHidden = hidden;
        Q_EMIT viewHiddenChanged();
    }
    // The console's wish that the view take the keyboard focus.
    FocusIntent& focusIntent() { return m_focusIntent; }
    // Whether the view holds the keyboard focus; the view reports it.
    bool hasKeyboardFocus() const { return m_keyboardFocus; }
    void setKeyboardFocus(bool focused) { m_keyboardFocus = focused; }

    // Set by the console: the shell has ended (not reported for a shell
    // that ends as it starts, whose pane stays to tell why), and a click
    // went into the view.
    std::function<void()> onExit;
    std::function<void()> onFocus;

Q_SIGNALS:
    void titleChanged();
    void styleChanged();
    void viewHiddenChanged();

private:
    PaneStyle m_style;
    bool m_viewHidden = false;
    bool m_keyboardFocus = false;
    FocusIntent m_focusIntent;
};

} // namespace kestro
