#include "chat/engine/ChatCommandCatalog.h"

#include "chat/engine/ChatCommands.h"
#include "chat/engine/ChatJson.h"

#include <mutex>

namespace kestro {

struct ChatCommandCatalog::State {
    QByteArray payload;
    std::once_flag read;
    QList<ChatCommand> rows;
};

ChatCommandCatalog::ChatCommandCatalog() {
    // One for every catalog of no reported commands, made once.
    static const std::shared_ptr<State> none = ChatCommandCatalog(ChatCommands::fallback()).m_state;
    m_state = none;
}

ChatCommandCatalog::ChatCommandCatalog(std::shared_ptr<State> state) : m_state(std::move(state)) {}

ChatCommandCatalog::ChatCommandCatalog(QList<ChatCommand> rows) : m_state(std::make_shared<State>()) {
    m_state->rows = std::move(rows);
    std::call_once(m_state->read, [] {});
}

ChatCommandCatalog ChatCommandCatalog::reported(QByteArray payload) {
    ChatCommandCatalog catalog(std::make_shared<State>());
    catalog.m_state->payload = std::move(payload);
    return catalog;
}

const QList<ChatCommand>& ChatCommandCatalog::rows() const {
    State& state = *m_state;
    std::call_once(state.read, [&state] {
        using namespace ChatJson;
        QList<ChatCommands::Record> records;
        simdjson::dom::parser parser;
        Object payload;
        if (parser.parse(state.payload.constData(), size_t(state.payload.size())).get_object().get(payload) ==
            simdjson::SUCCESS) {
            for (const Object& entry : eachObject(payload, "commands").value_or(QList<Object>()))
                records.append(ChatCommands::record(entry));
        }
        state.rows = ChatCommands::catalog(records, {});
    });
    return state.rows;
}

bool ChatCommandCatalog::isSameSource(const ChatCommandCatalog& other) const {
    return m_state == other.m_state ||
           (!m_state->payload.isEmpty() && m_state->payload == other.m_state->payload);
}

bool ChatCommandCatalog::operator==(const ChatCommandCatalog& other) const {
    return isSameSource(other) || rows() == other.rows();
}

} // namespace kestro
