#pragma once

#include "console/ConsoleServices.h"
#include "console/PaneChat.h"
#include "console/PaneSnapshot.h"
#include "console/PaneTerminal.h"

#include <QUuid>

#include <memory>
#include <optional>

namespace kestro::test {

// A terminal pane that runs nothing: the console can hold, move and close
// it, and its pane view shows no terminal.
class QuietTerminal final : public PaneTerminal {
public:
    QuietTerminal(PaneKind kind, QString directory) : m_kind(kind), m_directory(std::move(directory)) {}
    QUuid id() const override { return m_id; }
    PaneKind kind() const override { return m_kind; }
    std::optional<ClaudeSessionID> claudeSessionID() const override { return std::nullopt; }
    QString title() const override { return QStringLiteral("zsh"); }
    QString startDirectory() const override { return m_directory; }
    void terminate() override {}
    QCoro::Task<> endClaude() override { co_return; }
    PaneSnapshot snapshot() const override { return {}; }
    qint64 processId() const override { return 0; }
    void send(const QString&) override {}

private:
    QUuid m_id = QUuid::createUuid();
    PaneKind m_kind;
    QString m_directory;
};

// A chat pane's session that starts no agent.
class QuietChat final : public PaneChat {
public:
    explicit QuietChat(QString folder, const std::optional<ClaudeSessionID>& session = std::nullopt,
                       QString title = QStringLiteral("Claude")) :
        m_folder(std::move(folder)), m_title(std::move(title)), m_session(session.value_or(ClaudeSessionID::make())) {}
    QUuid id() const override { return m_id; }
    ClaudeSessionID sessionID() const override { return m_session; }
    QString title() const override { return m_title; }
    QString folder() const override { return m_folder; }
    void stop() override {}
    QCoro::Task<> stopAndWait() override { co_return; }

private:
    QUuid m_id = QUuid::createUuid();
    QString m_folder;
    QString m_title;
    ClaudeSessionID m_session;
};

// Console services that make quiet panes and chats, without motion and with
// no focus outside the console.
inline ConsoleServices quietServices() {
    ConsoleServices s;
    s.makeTerminal = [](PaneKind kind, const QString& directory, const QString&, const PaneSnapshot*) {
        return std::make_shared<QuietTerminal>(kind, directory);
    };
    s.makeChat = [](const QString& folder, const std::optional<ClaudeSessionID>& session) {
        return std::make_shared<QuietChat>(folder, session);
    };
    s.newPaneStyle = [] { return PaneStyle{}; };
    s.reduceMotion = [] { return true; };
    s.motionInFlight = [] { return false; };
    s.whenMotionEnds = [](std::function<void()> step) { step(); };
    s.focusEditor = [] {};
    s.chatComposerHasFocus = [] { return false; };
    s.clearKeyWindowFocus = [] {};
    s.clearAttention = [](const QString&) {};
    return s;
}

} // namespace kestro::test
