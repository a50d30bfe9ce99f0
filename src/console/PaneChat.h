#pragma once

#include "platform/FocusIntent.h"
#include "platform/ClaudeSessionID.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <QCoroTask>

namespace kestro {

// What the console needs of a chat pane's agent session. The live
// implementation wraps a `ClaudeChat`; tests use a fake.
class PaneChat : public QObject {
    Q_OBJECT
public:
    ~PaneChat() override = default;

    // The chat's own id; it names the chat's composer.
    virtual QUuid id() const = 0;
    virtual ClaudeSessionID sessionID() const = 0;
    virtual QString title() const = 0;
    virtual QString folder() const = 0;

    // Ends the agent at once; never fails.
    virtual void stop() = 0;
    // Stops the chat, then waits for its agent to end (50 checks 0.1 s
    // apart) and kills it if it still runs. Never fails.
    virtual QCoro::Task<> stopAndWait() = 0;

    // The console's wish that the chat's composer take the keyboard focus.
    FocusIntent& focusIntent() { return m_focusIntent; }

Q_SIGNALS:
    void titleChanged();

private:
    FocusIntent m_focusIntent;
};

} // namespace kestro
