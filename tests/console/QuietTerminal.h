#pragma once

#include "console/PaneSnapshot.h"
#include "console/PaneTerminal.h"

#include <QUuid>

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

private:
    QUuid m_id = QUuid::createUuid();
    PaneKind m_kind;
    QString m_directory;
};

} // namespace kestro::test
