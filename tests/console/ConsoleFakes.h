#pragma once

#include "console/ConsolePane.h"
#include "console/ConsoleServices.h"
#include "console/PaneChat.h"
#include "console/PaneTerminal.h"
#include "console/TerminalGroup.h"
#include "console/TerminalPanel.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace kestro::test {

// A terminal session that runs nothing and records what the console asks.
class FakeTerminal : public PaneTerminal {
    Q_OBJECT
public:
    FakeTerminal(PaneKind k, QString directory, QString project, const PaneSnapshot* from) :
        m_kind(k), m_start(std::move(directory)), project(std::move(project)) {
        if (from) {
            startedFrom = *from;
            if (!from->directory.isEmpty())
                m_start = from->directory;
            claudeID = from->claudeSessionID;
            scrollback = from->scrollback.value_or(QString());
        }
        if (k == PaneKind::claude && !claudeID)
            claudeID = ClaudeSessionID::make();
        connect(this, &PaneTerminal::styleChanged, this, [this] { ++stylesPushed; });
    }
    QCoro::Task<> endClaude() override {
        ++endedClaude;
        if (holdEnd)
            co_await qCoro(this, &FakeTerminal::released);
        agentRunning = false;
    }
    PaneSnapshot snapshot() const override {
        PaneSnapshot s;
        s.directory = m_start;
        if (m_kind == PaneKind::claude && agentRunning) {
            s.kind = PaneKind::claude;
            s.claudeSessionID = claudeID;
        } else {
            s.scrollback = scrollback;
        }
        return s;
    }
    QUuid id() const override { return m_id; }
    PaneKind kind() const override { return m_kind; }
    std::optional<ClaudeSessionID> claudeSessionID() const override { return claudeID; }
    QString title() const override { return m_title; }
    QString startDirectory() const override { return m_start; }
    void terminate() override { ++terminated; }
    qint64 processId() const override { return pid; }
    void send(const QString& text) override { sent.append(text); }

    void setTitle(const QString& title) {
        m_title = title;
        Q_EMIT titleChanged();
    }
    // The shell ends by itself.
    void exit() {
        if (onExit)
            onExit();
    }

    std::optional<PaneSnapshot> startedFrom;
    int stylesPushed = 0;
    QString scrollback;
    bool agentRunning = true;
    bool holdEnd = false;
    int endedClaude = 0;
    QUuid m_id = QUuid::createUuid();
    PaneKind m_kind;
    QString m_start;
    QString project;
    QString m_title = QStringLiteral("zsh");
    std::optional<ClaudeSessionID> claudeID;
    int terminated = 0;
    qint64 pid = 0;
    QStringList sent;

Q_SIGNALS:
    void released();
};

// A chat that starts no agent.
class FakeChat : public PaneChat {
    Q_OBJECT
public:
    FakeChat(QString folder, const std::optional<ClaudeSessionID>& session) :
        m_folder(std::move(folder)), m_session(session.value_or(ClaudeSessionID::make())) {}
    QUuid id() const override { return m_id; }
    ClaudeSessionID sessionID() const override { return m_session; }
    QString title() const override { return m_title; }
    QString folder() const override { return m_folder; }
    void stop() override { ++stopped; }
    QCoro::Task<> stopAndWait() override {
        stop();
        if (holdEnd)
            co_await qCoro(this, &FakeChat::released);
    }

    QUuid m_id = QUuid::createUuid();
    QString m_folder;
    ClaudeSessionID m_session;
    QString m_title = QStringLiteral("New chat");
    int stopped = 0;
    bool holdEnd = false;

Q_SIGNALS:
    void released();
};

// Services that make fakes and record what the console asks of the world.
struct FakeWorld {
    bool reduceMotion = true;
    PaneStyle newPaneStyle{QStringLiteral("ocean"), std::nullopt, 14.0};
    QList<std::shared_ptr<FakeTerminal>> terminals;
    QList<std::shared_ptr<FakeChat>> chats;
    int editorFocused = 0;
    bool composerFocus = false;
    int focusCleared = 0;
    QStringList attentionCleared;

    ConsoleServices services() {
        ConsoleServices s;
        s.makeTerminal = [this](PaneKind kind, const QString& directory, const QString& project,
                                const PaneSnapshot* from) {
            auto t = std::make_shared<FakeTerminal>(kind, directory, project, from);
            terminals.append(t);
            return t;
        };
        s.makeChat = [this](const QString& folder, const std::optional<ClaudeSessionID>& session) {
            auto c = std::make_shared<FakeChat>(folder, session);
            chats.append(c);
            return c;
        };
        s.newPaneStyle = [this] { return newPaneStyle; };
        s.reduceMotion = [this] { return reduceMotion; };
        s.motionInFlight = [] { return false; };
        s.focusEditor = [this] { ++editorFocused; };
        s.chatComposerHasFocus = [this] { return composerFocus; };
        s.clearKeyWindowFocus = [this] { ++focusCleared; };
        s.clearAttention = [this](const QString& key) { attentionCleared.append(key); };
        return s;
    }
};

inline FakeTerminal* fakeTerminal(const TerminalPanel::PanePtr& pane) {
    return static_cast<FakeTerminal*>(pane->terminal());
}
inline FakeChat* fakeChat(const TerminalPanel::PanePtr& pane) { return static_cast<FakeChat*>(pane->chat()); }

} // namespace kestro::test
