/*
 * Turns the text form of a session id into a value and back through the shared UUID helpers, so
 * that `parse` accepts either case and the two writers differ only in case.
 */
#include "platform/ClaudeSessionID.h"

#include "platform/Uuid.h"

namespace kestro {

ClaudeSessionID ClaudeSessionID::make() { return ClaudeSessionID(QUuid::createUuid()); }

std::optional<ClaudeSessionID> ClaudeSessionID::parse(const QString& text) {
    const std::optional<QUuid> uuid = Uuid::parse(text);
    if (!uuid)
        return std::nullopt;
    return ClaudeSessionID(*uuid);
}

QString ClaudeSessionID::key() const { return Uuid::lowercase(m_uuid); }

QString ClaudeSessionID::storedForm() const { return Uuid::uppercase(m_uuid); }

} // namespace kestro
