#pragma once

#include "console/PaneTerminal.h"

#include <memory>

namespace kestro {

class TerminalSession;

// A console pane's terminal session as the console sees it: a
// `TerminalSession` with its view.
class LiveTerminal : public PaneTerminal {
    Q_OBJECT
public:
    explicit LiveTerminal(std::unique_ptr<TerminalSession> session);
    ~LiveTerminal() override;

    TerminalSession& session() const { return *m_session; }

    QUuid id() const override;
    PaneKind kind() const override;
    std::optional<QUuid> claudeSessionID() const override;
    QString title() const override;
    QString startDirectory() const override;
    void terminate() override;
    QCoro::Task<> endClaude() override;
    PaneSnapshot snapshot() const override;
    void setStyle(const PaneStyle& style) override;
    void setViewHidden(bool hidden) override;
    bool canFocusNow() const override;
    void focusView() override;
    bool hasKeyboardFocus() const override;

private:
    bool isInWindow() const;

    std::unique_ptr<TerminalSession> m_session;
};

} // namespace kestro
