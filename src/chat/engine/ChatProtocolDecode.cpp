#include "chat/engine/ChatProtocol.h"
#include "chat/engine/ChatProtocolPrivate.h"

#include "chat/engine/ChatCapabilities.h"
#include "chat/engine/ChatCommands.h"
#include "platform/Log.h"

#include <QHash>


namespace kestro::ChatProtocol {

using namespace ChatJson;

namespace {

// Nesting that a repaired line may have; deeper lines are given up, as the
// values read from them are walked recursively.
constexpr size_t repairedDepth = 4096;
// Parser buffers beyond this size are released after their line.
constexpr size_t keptParserCapacity = 4 * 1024 * 1024;

bool is(const std::optional<std::string_view>& s, std::string_view expected) { return s && *s == expected; }

QList<ChatCommands::Record> commandRecords(const QList<Object>& list) {
    QList<ChatCommands::Record> records;
    records.reserve(list.size());
    for (const Object& o : list)
        records.append(ChatCommands::record(o));
    return records;
}

// A task's patch of the fields that changed. Only an ending state is news
// here: a task "pending", "running" or "paused" is still under way, as it
// is shown, and a state not known here changes nothing.
QList<ChatEvent> taskUpdate(const QString& taskID, const Object& patch) {
    static const QStringList ending{QStringLiteral("completed"), QStringLiteral("failed"), QStringLiteral("killed"),
                                    QStringLiteral("stopped")};
    ChatEvent::TaskUpdated update{taskID, std::nullopt, string(patch, "description"), string(patch, "error"),
                                  optionalFlag(patch, "is_backgrounded")};
    if (const std::optional<QString> status = string(patch, "status"); status && ending.contains(*status))
        update.failed = failedStatus(*status);
    if (!update.failed && !update.description && !update.background)
        return {};
    return {update};
}

QList<ChatEvent> systemEvents(const Object& line) {
    const auto subtype = stringView(line, "subtype");
    if (!subtype)
        return {};
    const auto toolID = string(line, "tool_use_id");
    if (*subtype == "init")
        return {ChatEvent::Initialized{string(line, "claude_code_version"), string(line, "model"),
                                       string(line, "permissionMode"), string(line, "cwd")}};
    if (*subtype == "status") {
        if (auto mode = string(line, "permissionMode"))
            return {ChatEvent::PermissionModeChanged{*mode}};
        return {};
    }
    if (*subtype == "bridge_state") {
        if (auto state = string(line, "state"))
            return {ChatEvent::RemoteControl{*state, string(line, "detail")}};
        return {};
    }
    if (*subtype == "commands_changed") {
        if (auto commands = objects(line, "commands"))
            return {ChatEvent::Commands{ChatCommands::catalog(commandRecords(*commands), {})}};
        return {};
    }
    // A task's lines name the tool call that started it; some name the task
    // by its own id alone.
    const auto taskID = string(line, "task_id");
    if (*subtype == "task_updated") {
        if (!taskID)
            return {};
        if (auto patch = object(line, "patch"))
            return taskUpdate(*taskID, *patch);
        return {};
    }
    if (!toolID && !taskID)
        return {};
    const QString call = toolID.value_or(QString());
    const std::optional<QString> task = toolID ? std::nullopt : taskID;
    if (*subtype == "task_started") {
        // A task that no call started has no card to show it.
        if (!toolID)
            return {};
        return {ChatEvent::TaskStarted{*toolID, taskID, string(line, "description"), string(line, "subagent_type"),
                                       flag(line, "is_backgrounded")}};
    }
    if (*subtype == "task_progress") {
        ChatEvent::TaskProgress progress{call, string(line, "description"), std::nullopt, std::nullopt, task};
        if (auto usage = object(line, "usage")) {
            progress.toolUses = integer(*usage, "tool_uses");
            progress.tokens = integer(*usage, "total_tokens");
        }
        return {progress};
    }
    if (*subtype == "task_notification") {
        const bool failed = failedStatus(string(line, "status").value_or(QStringLiteral("completed")));
        return {ChatEvent::TaskEnded{call, failed, string(line, "summary"), task}};
    }
    return {};
}

// The id that the parts of one reply share. One written as a number is an
// id all the same, as its text; an empty one, or one of another type, is none.
std::optional<QString> messageID(const Object& message) {
    const std::optional<Element> id = value(message, "id");
    if (!id)
        return std::nullopt;
    std::string_view s;
    if (id->get_string().get(s) == simdjson::SUCCESS && !s.empty())
        return text(s);
    if (id->is_number())
        return text(simdjson::minify(*id));
    return std::nullopt;
}

QList<ChatEvent> streamEvents(const Object& event) {
    const auto type = stringView(event, "type");
    if (!type)
        return {};
    if (*type == "message_start") {
        if (auto message = object(event, "message")) {
            if (auto id = messageID(*message))
                return {ChatEvent::StreamStart{*id}};
        }
        // A reply that cannot be told apart streams nowhere, least of all
        // into the one before it; its finished parts show it.
        return {ChatEvent::StreamStop{}};
    }
    if (*type == "content_block_start") {
        const auto index = integer(event, "index");
        const auto block = object(event, "content_block");
        if (!index || !block)
            return {};
        const auto blockType = stringView(*block, "type");
        if (!blockType)
            return {};
        if (*blockType == "text")
            return {ChatEvent::StreamBlock{*index, ChatBlock::text(QString(), string(*block, "text").value_or(QString()))}};
        if (*blockType == "thinking")
            return {ChatEvent::StreamBlock{
                *index, ChatBlock::thinking(QString(), string(*block, "thinking").value_or(QString()))}};
        if (*blockType == "tool_use" || *blockType == "server_tool_use") {
            auto id = string(*block, "id");
            if (!id)
                return {};
            ChatToolCall call;
            call.id = *id;
            call.name = string(*block, "name").value_or(QStringLiteral("Tool"));
            return {ChatEvent::StreamBlock{*index, ChatBlock::tool(call)}};
        }
        return {};
    }
    if (*type == "content_block_delta") {
        const auto index = integer(event, "index");
        const auto delta = object(event, "delta");
        if (!index || !delta)
            return {};
        std::optional<std::string_view> text = stringView(*delta, "text");
        if (!text)
            text = stringView(*delta, "thinking");
        if (!text)
            text = stringView(*delta, "partial_json");
        if (!text || text->empty())
            return {};
        return {ChatEvent::StreamDelta{*index, ChatJson::text(*text)}};
    }
    if (*type == "message_stop")
        return {ChatEvent::StreamStop{}};
    return {};
}

QList<ChatEvent> controlEvents(const Object& line) {
    const auto requestID = string(line, "request_id");
    const auto request = object(line, "request");
    if (!requestID || !request)
        return {};
    const auto subtype = stringView(*request, "subtype");
    if (request->size() == 0 || !is(subtype, "can_use_tool"))
        return {ChatEvent::UnsupportedRequest{*requestID}};
    const auto input = object(*request, "input");
    const QByteArray bytes = input ? compact(*input) : QByteArrayLiteral("{}");
    const QString tool = string(*request, "tool_name").value_or(QStringLiteral("Tool"));
    if (tool == QLatin1StringView("AskUserQuestion")) {
        ChatQuestion q = question(input.value_or(emptyObject()), *requestID);
        q.toolUseID = string(*request, "tool_use_id");
        return {ChatEvent::Question{*requestID, q, bytes}};
    }
    return {ChatEvent::Permission{*requestID, bytes, tool, string(*request, "agent_id").value_or(QString())}};
}

// The payload as it stands in the line, else written again from its value.
QByteArray payloadBytes(const Object& payload, const simdjson::dom::parser* read, std::string_view raw) {
    if (read) {
        if (auto bytes = compactMember(*read, raw, {"response", "response"}))
            return QByteArray(bytes->data(), qsizetype(bytes->size()));
    }
    return compact(payload);
}

QList<ChatEvent> controlResponseEvents(const Object& line, const simdjson::dom::parser* read, std::string_view raw) {
    const auto response = object(line, "response");
    if (!response)
        return {};
    const auto payload = object(*response, "response");
    QList<ChatEvent> events;
    if (payload) {
        if (auto models = objects(*payload, "models")) {
            QMap<QString, QString> names;
            for (const Object& model : *models) {
                if (is(stringView(model, "value"), "default"))
                    continue;
                auto resolved = string(model, "resolvedModel");
                auto display = string(model, "displayName");
                if (resolved && display && !names.contains(*resolved))
                    names.insert(*resolved, *display);
            }
            events.append(ChatEvent::ModelNames{names});
        }
    }
    const bool isError = is(stringView(*response, "subtype"), "error");
    std::optional<QString> error;
    if (isError) {
        const QString text = string(*response, "error").value_or(QString());
        error = text.isEmpty() ? QStringLiteral("Claude couldn't do that") : text;
    }
    std::optional<QByteArray> bytes;
    if (payload) {
        bytes = payloadBytes(*payload, read, raw);
        // The command catalog is read from the payload's text when asked.
        if (value(*payload, "commands"))
            events.append(ChatEvent::Capabilities{ChatCapabilities::from(*payload, *bytes)});
    }
    events.append(ChatEvent::ControlResponse{string(*response, "request_id").value_or(QString()), bytes, error});
    return events;
}

QString elementText(const Element& e) {
    std::string_view s;
    if (e.get_string().get(s) == simdjson::SUCCESS)
        return text(s);
    return text(simdjson::minify(e));
}

// What a failed turn's kind says, in words, when the agent gave no reason.
QString failureText(const QString& subtype) {
    static const QHash<QString, QString> texts{
        {QStringLiteral("error_during_execution"), QStringLiteral("Claude stopped before it finished.")},
        {QStringLiteral("error_max_turns"), QStringLiteral("Claude reached its limit of turns.")},
        {QStringLiteral("error_max_budget_usd"), QStringLiteral("Claude reached its spending limit.")},
        {QStringLiteral("error_max_structured_output_retries"),
         QStringLiteral("Claude couldn't give its answer in the form asked for.")},
    };
    return texts.value(subtype, subtype);
}

QList<ChatEvent> resultEvents(const Object& line) {
    const auto subtype = string(line, "subtype");
    const bool failed = flag(line, "is_error") || (subtype && *subtype != QLatin1StringView("success"));
    ChatEvent::Result result;
    if (failed) {
        QString reasons;
        if (auto errors = array(line, "errors")) {
            QStringList texts;
            for (Element e : *errors) {
                // The agent's notes for its own developers say nothing to the user.
                if (QString text = elementText(e); !text.startsWith(QLatin1StringView("[ede_diagnostic]")))
                    texts.append(text);
            }
            reasons = texts.join(u'\n');
        }
        // A turn that completed and still failed (a tool refused by the
        // permission mode) names the reason in "errors"; its "result" is only
        // the model's last reply. An API error's "result" says what went wrong.
        QString error;
        if (flag(line, "is_error") && !reasons.isEmpty() && !is(stringView(line, "terminal_reason"), "api_error"))
            error = reasons;
        if (error.isEmpty())
            error = string(line, "result").value_or(QString());
        if (error.isEmpty())
            error = reasons;
        if (error.isEmpty())
            error = failureText(subtype.value_or(QString()));
        result.error = error.isEmpty() ? QStringLiteral("Claude stopped") : error;
    }
    if (auto usage = object(line, "modelUsage")) {
        for (auto f : *usage) {
            Object entry;
            if (f.value.get_object().get(entry) != simdjson::SUCCESS)
                continue;
            if (auto window = integer(entry, "contextWindow"))
                result.contextWindows.insert(text(f.key), *window);
        }
    }
    if (auto usage = object(line, "usage")) {
        qint64 sum = 0;
        for (auto key : {"input_tokens", "output_tokens", "cache_creation_input_tokens", "cache_read_input_tokens"})
            sum = addTokens(sum, integer(*usage, key).value_or(0));
        result.tokens = sum;
    }
    result.costUSD = number(line, "total_cost_usd");
    result.queued = integer(line, "queued_turn_count").value_or(0);
    return {result};
}

int digits(std::string_view s, size_t at, size_t count, bool& ok) {
    int v = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (i >= s.size() || s[i] < '0' || s[i] > '9') {
            ok = false;
            return 0;
        }
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

} // namespace

const Object& emptyObject() {
    static const struct Holder {
        simdjson::dom::parser parser;
        Object object;
        Holder() { object = parser.parse(std::string_view("{}")).get_object().value_unsafe(); }
    } holder;
    return holder.object;
}

std::optional<QDateTime> parseTimestamp(std::string_view s) {
    // yyyy-MM-ddTHH:mm:ss[.fraction](Z|±HH:MM)
    bool ok = true;
    const int year = digits(s, 0, 4, ok), month = digits(s, 5, 2, ok), day = digits(s, 8, 2, ok);
    const int hour = digits(s, 11, 2, ok), minute = digits(s, 14, 2, ok), second = digits(s, 17, 2, ok);
    if (!ok || s.size() < 20 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't') || s[13] != ':' ||
        s[16] != ':')
        return std::nullopt;
    size_t i = 19;
    int ms = 0;
    if (s[i] == '.') {
        ++i;
        const size_t start = i;
        int scale = 100;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ms += (s[i] - '0') * scale;
            scale /= 10;
            ++i;
        }
        if (i == start)
            return std::nullopt;
    }
    int offset = 0;
    if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
        ++i;
    } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        const int sign = s[i] == '-' ? -1 : 1;
        const int oh = digits(s, i + 1, 2, ok), om = digits(s, i + 4, 2, ok);
        if (!ok || i + 3 >= s.size() || s[i + 3] != ':')
            return std::nullopt;
        offset = sign * (oh * 3600 + om * 60);
        i += 6;
    } else {
        return std::nullopt;
    }
    if (i != s.size())
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, ms);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC).addSecs(-offset);
}

std::optional<qint64> contextTokens(const std::optional<Object>& usage) {
    if (!usage)
        return std::nullopt;
    qint64 sum = 0;
    for (auto key : {"input_tokens", "cache_creation_input_tokens", "cache_read_input_tokens"})
        sum = addTokens(sum, integer(*usage, key).value_or(0));
    if (sum <= 0)
        return std::nullopt;
    return sum;
}

qint64 addTokens(qint64 a, qint64 b) {
    qint64 sum;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

QList<ChatEvent> events(const Object& line, bool transcript) { return events(line, transcript, false); }

QList<ChatEvent> events(const Object& line, bool transcript, bool keepSidechains, const simdjson::dom::parser* read,
                        std::string_view raw) {
    const auto type = stringView(line, "type");
    if (!type)
        return {};
    const auto parent = string(line, "parent_tool_use_id");
    auto date = [&] {
        if (auto stamp = stringView(line, "timestamp")) {
            if (auto parsed = parseTimestamp(*stamp))
                return *parsed;
        }
        return QDateTime::currentDateTimeUtc();
    };

    if (*type == "system") {
        // The agent's own lines for the user: a notice such as why a reply
        // stopped, or what a local command (a model switch) printed.
        const auto subtype = stringView(line, "subtype");
        if (is(subtype, "informational") || is(subtype, "local_command")) {
            QString text = string(line, "content").value_or(QString());
            text = localCommandOutput(text).value_or(text.trimmed());
            if (text.isEmpty())
                return {};
            return {ChatEvent::Notice{lineID(line), text, date(), parent}};
        }
        // Where the agent summarised the conversation before it: the turns
        // above it are no longer in the model's context.
        if (is(subtype, "compact_boundary")) {
            QString text = string(line, "content").value_or(QString()).trimmed();
            if (text.isEmpty())
                text = QStringLiteral("Conversation compacted");
            return {ChatEvent::Notice{lineID(line), text, date(), parent}};
        }
        return systemEvents(line);
    }
    if (*type == "rate_limit_event") {
        if (auto info = object(line, "rate_limit_info"))
            return {ChatEvent::RateLimits{compact(*info)}};
        return {};
    }
    if (*type == "stream_event") {
        if (parent)
            return {};
        if (auto event = object(line, "event"))
            return streamEvents(*event);
        return {};
    }
    if (*type == "assistant") {
        if (transcript && !keepSidechains && flag(line, "isSidechain"))
            return {};
        const auto message = object(line, "message");
        if (!message)
            return {};
        // Parts of a reply without an id of its own cannot be joined to
        // their siblings: each shows as a message of its own line.
        std::optional<QString> id = messageID(*message);
        if (!id)
            id = lineID(line);
        // A local command's output comes as a made-up reply; it is shown as
        // the notice that a session file keeps for it.
        if (auto source = string(line, "local_command_source")) {
            const QString text = localCommandOutput(*source).value_or(source->trimmed());
            if (text.isEmpty())
                return {};
            return {ChatEvent::Notice{string(line, "uuid").value_or(*id), text, date(), parent}};
        }
        QList<ChatBlock> blocks;
        QList<ChatToolResult> results;
        // The reply's blocks; content written as a plain string is one text
        // block. An odd element costs only its own place, not the reply.
        if (auto plain = string(*message, "content"))
            blocks.append(ChatBlock::text(*id + QStringLiteral("-0"), *plain));
        if (const std::optional<Array> content = array(*message, "content")) {
            qsizetype position = 0;
            for (Element element : *content) {
                const QString blockID = *id + u'-' + QString::number(position++);
                Object b;
                const bool isObject = element.get_object().get(b) == simdjson::SUCCESS;
                if (auto decoded = isObject ? block(b, blockID) : std::nullopt) {
                    blocks.append(*decoded);
                    continue;
                }
                // A block not shown still holds its place: the streamed
                // blocks after it are known by their place in the message.
                blocks.append(ChatBlock::text(blockID, QString()));
                if (auto result = isObject ? serverToolResult(b) : std::nullopt)
                    results.append(*result);
            }
        }
        QList<ChatEvent> decoded{
            ChatEvent::Assistant{*id, blocks, contextTokens(object(*message, "usage")), date(), parent}};
        if (!results.isEmpty())
            decoded.append(ChatEvent::ToolResults{results, parent});
        return decoded;
    }
    if (*type == "user") {
        if (transcript && ((!keepSidechains && flag(line, "isSidechain")) || flag(line, "isMeta")))
            return {};
        // The summary a compaction wrote for the model is not the user's
        // words; the boundary before it says what happened.
        if (flag(line, "isCompactSummary"))
            return {};
        return userEvents(line, date(), parent, transcript);
    }
    if (*type == "attachment") {
        if (transcript && (keepSidechains || !flag(line, "isSidechain")))
            return queuedPromptEvents(line, date());
        return {};
    }
    if (*type == "control_request")
        return controlEvents(line);
    if (*type == "control_response")
        return controlResponseEvents(line, read, raw);
    if (*type == "result")
        return resultEvents(line);
    if (*type == "control_cancel_request") {
        if (auto requestID = string(line, "request_id"))
            return {ChatEvent::RequestCancelled{*requestID}};
        return {};
    }
    return {};
}

namespace {

QList<ChatEvent> decode(std::string_view bytes, bool transcript, bool keepSidechains, bool padded);

} // namespace

QList<ChatEvent> decode(std::string_view bytes, bool transcript) { return decode(bytes, transcript, false, false); }

QList<ChatEvent> decode(std::string_view bytes, bool transcript, bool keepSidechains) {
    return decode(bytes, transcript, keepSidechains, false);
}

QList<ChatEvent> decode(const QByteArray& line, bool transcript) {
    // simdjson reads whole blocks, up to its padding past the end: the
    // array's unused capacity is allocated memory it may read.
    const bool padded = line.capacity() - line.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
    return decode(std::string_view(line.constData(), size_t(line.size())), transcript, false, padded);
}

namespace {

QList<ChatEvent> decode(std::string_view bytes, bool transcript, bool keepSidechains, bool padded) {
    // One parser per reading thread: the decoder is called from each chat's
    // own output reader and from session-file replays at the same time.
    thread_local simdjson::dom::parser parser;
    QList<ChatEvent> decoded;
    Object object;
    const simdjson::error_code error = parser.parse(bytes.data(), bytes.size(), !padded).get_object().get(object);
    if (error == simdjson::SUCCESS) {
        decoded = events(object, transcript, keepSidechains, &parser, bytes);
    } else if (error != simdjson::INCORRECT_TYPE) {
        // One odd token (a number beyond 64 bits, a lone surrogate, a stray
        // byte, deep nesting) must not cost the whole line: read it again,
        // repaired, with room for deeper nesting.
        const std::string fixed = ChatJson::repaired(bytes);
        simdjson::dom::parser lenient;
        if (lenient.allocate(fixed.size(), repairedDepth) == simdjson::SUCCESS &&
            lenient.parse(fixed).get_object().get(object) == simdjson::SUCCESS)
            decoded = events(object, transcript, keepSidechains, &lenient, fixed);
        else
            qCWarning(lcChat) << "Dropped a line that is not JSON:" << simdjson::error_message(error) << "in"
                              << bytes.size() << "bytes";
    }
    // A huge line leaves the parser's buffers sized for it; they go back.
    if (parser.capacity() > keptParserCapacity)
        parser = simdjson::dom::parser();
    return decoded;
}

} // namespace

} // namespace kestro::ChatProtocol
