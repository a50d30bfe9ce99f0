#pragma once

#include "console/PaneChat.h"

#include <QUuid>

namespace kestro::test {

// A chat that never starts an agent.
class StillChat : public PaneChat {
public:
    explicit StillChat(QString folder, QString title = QStringLiteral("Claude"))
        : m_folder(std::move(folder)), m_title(std::move(title)) {}
    QUuid id() const override { return m_id; }
    ClaudeSessionID sessionID() const override { return m_session; }
    QString title() const override { return m_title; }
    QString folder() const override { return m_folder; }
    void stop() override {}
    QCoro::Task<> stopAndWait() override { co_return; }

private:
    QUuid m_id = QUuid::createUuid();
    ClaudeSessionID m_session = ClaudeSessionID::make();
    QString m_folder;
    QString m_title;
};

} // namespace kestro::test
