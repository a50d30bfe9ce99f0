#pragma once

#include "chat/engine/ChatAttachment.h"
#include "chat/engine/ChatBlock.h"
#include "chat/engine/ChatEvent.h"
#include "chat/engine/ChatImage.h"
#include "chat/engine/ChatMessage.h"
#include "chat/engine/ChatModelName.h"
#include "chat/engine/ChatQuestion.h"
#include "chat/engine/ChatToolCall.h"
#include "platform/ClaudeSessionID.h"

#include <QByteArray>
#include <QIODevice>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>
#include <string_view>

namespace simdjson::dom {
class object;
}

namespace kestro {

class ChatTranscript;

namespace ChatJson {
// A parsed JSON object of the agent's output (see ChatJson.h).
using Object = simdjson::dom::object;
} // namespace ChatJson

// The agent's line-delimited JSON protocol: the lines the application writes
// to the agent, the decoding of every line it reads back (from the running
// agent or from a stored session file), and the session files themselves.
// Everything here is stateless and may run on any thread.
namespace ChatProtocol {

// ---- Requests: each returns one compact JSON object followed by one line feed.

QString promptText(const QString& text, const QList<ChatAttachment>& attachments, const QUrl& folder);
QByteArray userLine(const QString& text, const QList<ChatAttachment>& attachments, const QUrl& folder);
QByteArray initializeRequest(const QString& id);
QByteArray interruptRequest(const QString& id);
QByteArray controlRequest(const QString& id, const QString& subtype, const QVariantMap& fields = {});
QByteArray allow(const QString& requestID, const QByteArray& input,
                 const std::optional<QMap<QString, QString>>& answers = std::nullopt);
QByteArray deny(const QString& requestID, const QString& message);
// The answer to an agent request that the application does not handle.
QByteArray unsupported(const QString& requestID);
// A fresh request id: the word, a hyphen and a lower-case UUID.
QString requestID(const QString& word);
// Serialises one line; "{}" when the object cannot be written.
QByteArray line(const QJsonObject& object);
// The context window that the agent's answer to "get_context_usage" names
// (what its context report shows); 0 when it names none.
qint64 contextWindow(const QJsonObject& contextUsage);

// ---- Decoding.

// The events that one decoded line means; `transcript` is true for lines of a
// stored session file.
QList<ChatEvent> events(const ChatJson::Object& line, bool transcript);
// Parses and decodes one line of bytes; a line that is not a JSON object gives nothing.
QList<ChatEvent> decode(std::string_view line, bool transcript);
// The same for a line of the agent's output; a line with room to spare after
// its bytes is parsed where it stands, without a padded copy.
QList<ChatEvent> decode(const QByteArray& line, bool transcript);
std::optional<qint64> contextTokens(const std::optional<ChatJson::Object>& usage);
// A sum of token counts that stops at the ends of the integer range instead
// of wrapping: absurd usage figures stay absurd, never negative.
qint64 addTokens(qint64 a, qint64 b);

std::optional<ChatBlock> block(const ChatJson::Object& block, const QString& fallbackID);
std::optional<ChatImage> image(const ChatJson::Object& block);
// The result of a tool that runs on the model's side (a web search), which
// comes as a block of the reply itself, after its call.
std::optional<ChatToolResult> serverToolResult(const ChatJson::Object& block);
ChatToolCall toolCall(const QString& id, const QString& name, const ChatJson::Object& input);
QString summary(const QString& name, const ChatJson::Object& input);
// The same summary for an input kept as JSON bytes (a permission request).
QString summary(const QString& name, const QByteArray& inputJSON);
ChatQuestion question(const ChatJson::Object& input, const QString& id);
ChatMessage userMessage(const QString& text, const QList<ChatAttachment>& attachments, const QUrl& folder,
                        const QString& id);

// ---- Session files and settings.

// The session's transcript "<key>.jsonl" in a folder directly inside
// ~/.claude/projects, if there is one.
std::optional<QString> transcriptURL(const ClaudeSessionID& sessionID);
std::optional<ChatTranscript> loadTranscript(const ClaudeSessionID& sessionID);
// Replays session-file bytes; lines longer than `maxLine` are skipped.
ChatTranscript replay(QIODevice& device, qint64 maxLine);
std::optional<QString> effort(const QString& command, const QUrl& folder);

} // namespace ChatProtocol
} // namespace kestro
