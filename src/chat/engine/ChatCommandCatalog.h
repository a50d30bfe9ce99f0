#pragma once

#include "chat/engine/ChatCommand.h"

#include <QByteArray>
#include <QList>

#include <memory>

namespace kestro {

// A chat's slash-command catalog. The agent reports its commands in the
// largest line of a session, and the rows are only needed once the user
// asks for the list: a reported catalog keeps the JSON it came in and reads
// its rows on the first `rows()`. Copies share the rows read; any thread.
class ChatCommandCatalog {
public:
    // The catalog of no reported commands.
    ChatCommandCatalog();
    ChatCommandCatalog(QList<ChatCommand> rows);
    // The catalog of the "commands" member of `payload`, a JSON object as
    // the agent wrote it; no member, or one of another type, reports none.
    static ChatCommandCatalog reported(QByteArray payload);

    const QList<ChatCommand>& rows() const;
    // Whether both come from the same JSON (or are one catalog), told
    // without reading any rows; false says nothing about the rows.
    bool isSameSource(const ChatCommandCatalog& other) const;

    bool operator==(const ChatCommandCatalog& other) const;
    bool operator==(const QList<ChatCommand>& other) const { return rows() == other; }

private:
    struct State;
    explicit ChatCommandCatalog(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

} // namespace kestro
