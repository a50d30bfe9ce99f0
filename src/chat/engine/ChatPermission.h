#pragma once

#include <QByteArray>
#include <QString>

namespace kestro {

// A pending request of the agent to use a tool, held until the user answers.
struct ChatPermission {
    QString id;
    QString tool;
    QString summary;
    QByteArray input;
    // The subagent that asks; empty for the main agent.
    QString agentID;

    bool operator==(const ChatPermission&) const = default;
};

} // namespace kestro
