#pragma once

#include "chat/engine/ChatEvent.h"
#include "chat/engine/ChatJson.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// Pieces of the protocol decoder shared between its source files.
namespace kestro::ChatProtocol {

// An empty JSON object, parsed once, for readers whose input is missing.
const ChatJson::Object& emptyObject();

// A new id for a message that has none: an upper-case UUID.
QString newMessageID();
// The line's "uuid", else a new id (made only when the line has none).
QString lineID(const ChatJson::Object& line);
// The text of a local command's output without its tags (possibly empty), or
// none when the text is not such output.
std::optional<QString> localCommandOutput(const QString& text);
// Whether a background task's reported status says it did not complete.
bool failedStatus(const QString& status);
// The end of a background task from the agent's notice to the model.
QList<ChatEvent> taskNotification(const QString& text);

// A prompt that the agent took into a running turn, as a session file keeps it.
QList<ChatEvent> queuedPromptEvents(const ChatJson::Object& line, const QDateTime& date);

QList<ChatEvent> userEvents(const ChatJson::Object& line, const QDateTime& date, const std::optional<QString>& parent,
                            bool transcript);

// The decoder with the choice to keep side-chain lines, which a subagent's own
// session file consists of. `read` is the parser that has just read the
// line and `raw` the line's text, when known, so that values handed on as
// JSON are taken from the text rather than written again.
QList<ChatEvent> events(const ChatJson::Object& line, bool transcript, bool keepSidechains,
                        const simdjson::dom::parser* read = nullptr, std::string_view raw = {});
QList<ChatEvent> decode(std::string_view line, bool transcript, bool keepSidechains);

// An internet date and time ("2025-01-02T03:04:05.678Z", fraction optional) in UTC.
std::optional<QDateTime> parseTimestamp(std::string_view text);

} // namespace kestro::ChatProtocol
