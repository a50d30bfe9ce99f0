/*
 * Turns the parsed JSON of chat lines into what the chat shows: text, thinking, pictures, tool
 * calls with a one-line summary, tool results, questions and events. The line decoder hands user
 * lines to userEvents and queued prompts to queuedPromptEvents, and reads the parts of other lines
 * with block, serverToolResult and question. userEvents tries its readings in a fixed order, tool
 * results first and a plain prompt last, so moving a test changes what a line becomes. Tool output
 * goes through readOutput and readOutputPart, which call each other and append to lists the caller
 * owns. Input that cannot be used gives nullopt or an empty list, and no state is kept between
 * calls.
 */
#include "chat/engine/ChatProtocol.h"

#include "chat/engine/ChatProtocolPrivate.h"
#include "platform/Paths.h"
#include "platform/Uuid.h"

#include <QUuid>

#include <algorithm>

namespace kestro::ChatProtocol {

using namespace ChatJson;

namespace {

// The padding sign is left out on purpose: strictBase64 handles it by position. The URL-safe
// variants '-' and '_' are not here either, so data using them is rejected.
constexpr std::string_view base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Standard base64 with padding; any other character, white space included,
// makes the data invalid.
std::optional<QByteArray> strictBase64(std::string_view data) {
    // Padded base64 comes in groups of four characters. Empty data passes this test and the loop
    // below, and decodes to an empty array rather than nullopt.
    if (data.size() % 4 != 0)
        return std::nullopt;
    size_t padding = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c == '=') {
            // Padding may stand only in the last two places: with 8 characters, at index 6 or 7.
            // The sum on the left avoids subtracting from an unsigned size, which would wrap for
            // short data.
            if (i + 2 < data.size())
                return std::nullopt;
            ++padding;
        } else if (padding > 0 || base64Alphabet.find(c) == std::string_view::npos) {
            // Once padding has begun, even a valid character ends the read: "QQ=A" fails at the
            // 'A', though its '=' stands in an allowed place.
            return std::nullopt;
        }
    }
    auto decoded = QByteArray::fromBase64Encoding(QByteArray(data.data(), qsizetype(data.size())),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// A field read for a summary: the string trimmed, missing when absent or empty.
std::optional<QString> field(const Object& input, std::string_view key) {
    auto s = string(input, key);
    if (!s)
        return std::nullopt;
    // Trimming comes before the empty test, so a field of spaces alone counts as missing and the
    // caller goes on to its next choice.
    QString trimmed = s->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> shortenedField(const Object& input, std::string_view key) {
    if (auto s = field(input, key))
        return Paths::withTilde(*s);
    return std::nullopt;
}

// Picks the input field that best says what a known tool is doing. Nullopt covers both an unknown
// tool and a known one that lacks its field; summary then turns to fallbackText for either.
std::optional<QString> primaryText(const QString& name, const Object& input) {
    if (name == QLatin1StringView("Bash") || name == QLatin1StringView("PowerShell"))
        return field(input, "command");
    if (name == QLatin1StringView("Read") || name == QLatin1StringView("Write") || name == QLatin1StringView("Edit") ||
        name == QLatin1StringView("MultiEdit"))
        return shortenedField(input, "file_path");
    if (name == QLatin1StringView("NotebookEdit"))
        return shortenedField(input, "notebook_path");
    // The path only adds to the pattern: with both, the text reads as the pattern, " in " and the
    // path. A path without a pattern is not enough and gives nullopt.
    if (name == QLatin1StringView("Grep")) {
        auto pattern = field(input, "pattern");
        if (!pattern)
            return std::nullopt;
        if (auto path = shortenedField(input, "path"))
            return *pattern + QStringLiteral(" in ") + *path;
        return pattern;
    }
    if (name == QLatin1StringView("Glob"))
        return field(input, "pattern");
    // The agent's own web tools, and those the model runs on its side.
    if (name == QLatin1StringView("WebFetch") || name == QLatin1StringView("web_fetch"))
        return field(input, "url");
    if (name == QLatin1StringView("WebSearch") || name == QLatin1StringView("web_search"))
        return field(input, "query");
    if (name == QLatin1StringView("bash_code_execution"))
        return field(input, "command");
    if (name == QLatin1StringView("code_execution"))
        return field(input, "code");
    // This path is shown as it stands, without the withTilde step that the file tools above go
    // through.
    if (name == QLatin1StringView("text_editor_code_execution"))
        return field(input, "path");
    if (name == QLatin1StringView("Agent") || name == QLatin1StringView("Task")) {
        if (auto d = field(input, "description"))
            return d;
        return field(input, "subagent_type");
    }
    if (name == QLatin1StringView("Skill")) {
        if (auto s = field(input, "skill"))
            return s;
        return field(input, "command");
    }
    // The list has no single line to quote, so its length stands for it: an array of 3 elements
    // gives "3 to-dos".
    if (name == QLatin1StringView("TodoWrite")) {
        if (auto todos = array(input, "todos"))
            return QString::number(todos->size()) + QStringLiteral(" to-dos");
        return std::nullopt;
    }
    // Only the first question is quoted, even when the call asks several.
    if (name == QLatin1StringView("AskUserQuestion")) {
        auto questions = objects(input, "questions");
        if (!questions || questions->isEmpty())
            return std::nullopt;
        return string(questions->first(), "question");
    }
    return std::nullopt;
}

// Finds something to show for a tool that primaryText has no answer for. Only string fields
// directly in the input are considered; numbers, arrays and nested objects are passed over.
QString fallbackText(const Object& input) {
    QList<std::pair<QString, QString>> strings;
    for (auto f : input) {
        std::string_view s;
        if (f.value.get_string().get(s) == simdjson::SUCCESS)
            strings.append({text(f.key), text(s)});
    }
    // Sorting by key makes the choice independent of the order in which the fields were written.
    // With "b" holding "x" and "a" holding only spaces, "a" is tried first, found blank, and "x"
    // is returned. The stable sort keeps repeated keys in their written order.
    std::stable_sort(strings.begin(), strings.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, value] : strings) {
        const QString trimmed = value.trimmed();
        // A text of 199 UTF-16 units is still taken and one of 200 is skipped, so that a long body
        // does not win over a shorter field with a later key.
        if (!trimmed.isEmpty() && trimmed.size() < 200)
            return trimmed;
    }
    return QString();
}

QString firstLine(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Besides the usual two, this covers vertical tab, form feed, next line and the Unicode
        // line and paragraph separators. "a\r\nb" is cut at the '\r' and gives "a"; text that
        // begins with a break gives an empty string.
        if (c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029)
            return text.left(i);
    }
    return text;
}

// The text between the first "<name>" and the first "</name>", trimmed.
std::optional<QString> tag(const QString& text, const QString& name) {
    const QString open = u'<' + name + u'>';
    const QString close = QStringLiteral("</") + name + u'>';
    const qsizetype start = text.indexOf(open);
    const qsizetype end = text.indexOf(close);
    // The last test rejects a closing tag that stands before the opening one, which would
    // otherwise give a negative length below. A pair with nothing between it passes and yields an
    // empty string, not nullopt, so callers that need content must test for that too.
    if (start < 0 || end < 0 || end < start + open.size())
        return std::nullopt;
    return text.mid(start + open.size(), end - start - open.size()).trimmed();
}

// A failed call's text without the tag the agent wraps it in for the model.
QString withoutErrorTag(const QString& text) {
    static const QString open = QStringLiteral("<tool_use_error>");
    static const QString close = QStringLiteral("</tool_use_error>");
    const QString trimmed = text.trimmed();
    // Both marks must enclose the whole text. Anything else is returned as it came, without even
    // the trimming.
    if (!trimmed.startsWith(open) || !trimmed.endsWith(close) || trimmed.size() < open.size() + close.size())
        return text;
    // For "<tool_use_error>No file</tool_use_error>" the sizes are 40 in all, 16 for the opening
    // mark and 17 for the closing one, which leaves the 7 characters of "No file".
    return trimmed.mid(open.size(), trimmed.size() - open.size() - close.size()).trimmed();
}

// Rebuilds the command as it was typed from the tags a session file keeps: a name of "/compact"
// with arguments "now" gives "/compact now". Missing or empty arguments leave the name alone, with
// no trailing space.
std::optional<QString> slashCommand(const QString& text) {
    if (!text.contains(QLatin1String("<command-name>")))
        return std::nullopt;
    auto name = tag(text, QStringLiteral("command-name"));
    if (!name)
        return std::nullopt;
    const QString args = tag(text, QStringLiteral("command-args")).value_or(QString());
    return args.isEmpty() ? *name : *name + u' ' + args;
}

// Builds the user's message with its text first and its pictures after it. Block ids are derived
// from the message id and the picture's position, so they stay distinct within the message and
// come out the same whenever the id does.
ChatMessage userMessageOf(const QString& id, const QString& text, const QList<ChatImage>& images,
                          const QDateTime& date) {
    ChatMessage message{id, ChatMessage::Role::user, {}, date, false};
    if (!text.isEmpty())
        message.blocks.append(ChatBlock::text(id + QStringLiteral("-text"), text));
    for (qsizetype i = 0; i < images.size(); ++i)
        message.blocks.append(ChatBlock::image(id + QStringLiteral("-image-") + QString::number(i), images[i]));
    return message;
}

// A found page or resource as its title and address, or the address alone.
QString titled(const std::optional<QString>& title, const QString& address) {
    if (!title || title->isEmpty())
        return address;
    return *title + QStringLiteral(" — ") + address;
}

// An image written inline as MCP writes it, with its bytes and media type
// beside its type rather than in a source.
std::optional<ChatImage> inlineImage(const Object& part, std::string_view dataKey, std::string_view typeKey) {
    auto data = stringView(part, dataKey);
    if (!data)
        return std::nullopt;
    auto bytes = strictBase64(*data);
    if (!bytes)
        return std::nullopt;
    // The media type is optional: a picture without one is still returned, while missing or
    // invalid data has already given nullopt above.
    return ChatImage{*bytes, std::nullopt, string(part, typeKey)};
}

// Declared early because readOutputPart calls it for nested content, while it calls readOutputPart
// for each part.
void readOutput(const Element& content, QStringList& texts, QList<ChatImage>& images, int depth);

// What the single outcome of a tool run on the model's side shows: a failed
// run its code and message, a fetched page its title and address, a run of
// code what it printed and how it exited, a file edit what it read or
// changed.
void readServerOutcome(const Object& content, QStringList& texts, bool& isError) {
    // The fields present decide the kind of outcome, and the first match wins, so the order of
    // these tests matters. The isError flag is only raised here, never cleared: an error the
    // caller already knew of stays.
    if (auto code = string(content, "error_code")) {
        isError = true;
        const std::optional<QString> message = field(content, "error_message");
        texts.append(message ? *code + QStringLiteral(": ") + *message : *code);
        return;
    }
    if (auto url = string(content, "url")) {
        // The title belongs to the document nested under "content". When that object is missing,
        // the empty one stands in and the address is shown alone.
        const Object document = object(content, "content").value_or(emptyObject());
        texts.append(QStringLiteral("Fetched ") + titled(field(document, "title"), *url));
        return;
    }
    const auto stdoutText = string(content, "stdout");
    const auto stderrText = string(content, "stderr");
    const auto exitCode = integer(content, "return_code");
    if (stdoutText || stderrText || exitCode) {
        for (std::optional<QString> stream : {stdoutText, stderrText}) {
            // Trailing newlines go because the caller joins the texts with a newline of its own.
            // Leading white space stays, as it may be indentation in the output.
            while (stream && stream->endsWith(u'\n'))
                stream->chop(1);
            if (stream && !stream->trimmed().isEmpty())
                texts.append(*stream);
        }
        // A missing exit code counts as 0 here and so does not mark the run as failed.
        if (exitCode.value_or(0) != 0)
            isError = true;
        // A successful exit is worth a line only when nothing was printed. Code 0 with "ok" shows
        // "ok"; code 2 with "bad" shows "bad" and "Exit code 2"; code 0 with no output shows "Exit
        // code 0". This relies on the list being empty on entry.
        if (exitCode && (*exitCode != 0 || texts.isEmpty()))
            texts.append(QStringLiteral("Exit code ") + QString::number(*exitCode));
        return;
    }
    // These are alternatives, not additions. A "content" string of another file type adds nothing
    // and also ends the search, so "lines" is not tried after it.
    if (auto t = string(content, "text")) {
        texts.append(*t);
    } else if (auto viewed = string(content, "content")) {
        // A viewed picture or PDF comes as its encoded bytes: no text to read.
        if (stringView(content, "file_type").value_or("text") == "text")
            texts.append(*viewed);
    } else if (auto lines = strings(content, "lines")) {
        texts.append(lines->join(u'\n'));
    } else if (auto update = optionalFlag(content, "is_file_update")) {
        texts.append(*update ? QStringLiteral("Updated the file") : QStringLiteral("Created the file"));
    }
}

// What one part of a tool's output shows: the text and pictures of the
// kinds that carry them, as the model reads them or as an MCP server wrote
// them. A part of another kind, or one missing what it needs, shows
// nothing; a bare string is text.
void readOutputPart(const Element& element, QStringList& texts, QList<ChatImage>& images, int depth) {
    std::string_view s;
    if (element.get_string().get(s) == simdjson::SUCCESS) {
        texts.append(text(s));
        return;
    }
    Object part;
    // Numbers, nulls and arrays end here, so an array placed directly inside another array shows
    // nothing.
    if (element.get_object().get(part) != simdjson::SUCCESS)
        return;
    const auto type = stringView(part, "type");
    if (!type)
        return;
    if (*type == "text") {
        if (auto t = string(part, "text"))
            texts.append(*t);
    } else if (*type == "image") {
        // A picture may carry its bytes in a "source" object or directly beside its type. The form
        // with a source is tried first, and the inline form only when that gives no picture.
        if (auto img = ChatProtocol::image(part))
            images.append(*img);
        else if (auto inlined = inlineImage(part, "data", "mimeType"))
            images.append(*inlined);
    } else if (*type == "document") {
        // A text document shows its text, one of parts its parts; others
        // (a PDF, a file upload) their title, or their address.
        const Object source = object(part, "source").value_or(emptyObject());
        // The source's own type decides how it is read. An address counts only when the type says
        // "url"; every other kind without readable content falls to the title, and without a title
        // the part shows nothing.
        const auto kind = stringView(source, "type");
        if (kind == std::optional<std::string_view>("text")) {
            if (auto data = string(source, "data"))
                texts.append(*data);
        } else if (kind == std::optional<std::string_view>("content")) {
            if (auto inner = value(source, "content"))
                readOutput(*inner, texts, images, depth + 1);
        } else if (auto url = string(source, "url"); url && kind == std::optional<std::string_view>("url")) {
            texts.append(titled(string(part, "title"), *url));
        } else if (auto title = string(part, "title")) {
            texts.append(*title);
        }
    } else if (*type == "search_result") {
        // Here "source" is the address itself, a string, unlike the object of that name in a
        // document. The address line is added before the content, so it heads what was found.
        if (auto source = string(part, "source"))
            texts.append(titled(string(part, "title"), *source));
        if (auto inner = value(part, "content"))
            readOutput(*inner, texts, images, depth + 1);
    } else if (*type == "resource") {
        // Text wins over bytes when a resource has both. Bytes are decoded only under an "image/"
        // media type; other binary content is left out.
        const Object resource = object(part, "resource").value_or(emptyObject());
        if (auto t = string(resource, "text")) {
            texts.append(*t);
        } else if (stringView(resource, "mimeType").value_or(std::string_view()).starts_with("image/")) {
            if (auto img = inlineImage(resource, "blob", "mimeType"))
                images.append(*img);
        }
    } else if (*type == "resource_link") {
        if (auto uri = string(part, "uri")) {
            auto title = string(part, "title");
            texts.append(titled(title ? title : string(part, "name"), *uri));
        }
    }
}

// The parts of a tool's output, a string or an array of parts. Parts hold
// parts only a level or two deep; anything deeper is left out.
void readOutput(const Element& content, QStringList& texts, QList<ChatImage>& images, int depth) {
    // userEvents starts at 0 and each document or search result adds 1, so depths 0, 1 and 2 are
    // read and a call at 3 returns at once. This also bounds the recursion, whatever nesting the
    // input has.
    if (depth > 2)
        return;
    Array parts;
    // Content that is not an array is treated as a single part, which covers both a bare string
    // and a lone object.
    if (content.get_array().get(parts) != simdjson::SUCCESS) {
        readOutputPart(content, texts, images, depth);
        return;
    }
    for (Element part : parts)
        readOutputPart(part, texts, images, depth);
}

} // namespace

QString newMessageID() { return Uuid::uppercase(QUuid::createUuid()); }

QString lineID(const Object& line) {
    // A line without an id gets a fresh random one on each call. Call this once for a line and
    // reuse the result, or the pieces made from it will not share an id.
    if (auto id = string(line, "uuid"))
        return *id;
    return newMessageID();
}

std::optional<ChatImage> image(const Object& block) {
    if (stringView(block, "type") != std::optional<std::string_view>("image"))
        return std::nullopt;
    auto source = object(block, "source");
    if (!source || source->size() == 0)
        return std::nullopt;
    const auto type = stringView(*source, "type");
    if (type == std::optional<std::string_view>("base64")) {
        auto data = stringView(*source, "data");
        if (!data)
            return std::nullopt;
        // Data that does not decode drops the whole picture, whereas a bad address further down
        // does not.
        auto bytes = strictBase64(*data);
        if (!bytes)
            return std::nullopt;
        return ChatImage{*bytes, std::nullopt, string(*source, "media_type")};
    }
    if (type == std::optional<std::string_view>("url")) {
        std::optional<QUrl> url;
        if (auto s = string(*source, "url")) {
            // An empty or invalid address leaves the url unset but still returns a picture, so the
            // block keeps its place in the message and the message does not count as empty.
            QUrl u(*s, QUrl::StrictMode);
            if (u.isValid() && !s->isEmpty())
                url = u;
        }
        return ChatImage{std::nullopt, url, std::nullopt};
    }
    return std::nullopt;
}

QString summary(const QString& name, const Object& input) {
    // A nullopt leads to the fallback; a value is used even if it is empty. Either way the result
    // is cut to one line.
    std::optional<QString> text = primaryText(name, input);
    return firstLine(text ? *text : fallbackText(input));
}

QString summary(const QString& name, const QByteArray& inputJSON) {
    // The parsed input points into this parser's memory, so the parser must live until the summary
    // is made. The returned string is a copy of its own.
    simdjson::dom::parser parser;
    Object input;
    // Text that is not JSON, or not an object, is treated as an input without fields, which gives
    // an empty summary instead of an error.
    if (parser.parse(inputJSON.constData(), size_t(inputJSON.size())).get_object().get(input) != simdjson::SUCCESS)
        return summary(name, emptyObject());
    return summary(name, input);
}

ChatToolCall toolCall(const QString& id, const QString& name, const Object& input) {
    ChatToolCall call;
    call.id = id;
    call.name = name;
    call.inputJSON = pretty(input);
    call.summary = summary(name, input);
    // The path is stored in full here, unlike the shortened one in the summary. The mere presence
    // of "file_path" settles the branch: if it is not a string, the path stays unset and
    // "notebook_path" is not consulted.
    if (auto path = value(input, "file_path")) {
        std::string_view s;
        if (path->get_string().get(s) == simdjson::SUCCESS)
            call.filePath = text(s);
    } else if (auto notebook = string(input, "notebook_path")) {
        call.filePath = notebook;
    }
    // Both texts must be present, but either may be empty: a deletion has an empty new text and is
    // still an edit.
    auto edit = [](const Object& o) -> std::optional<ChatEdit> {
        auto oldText = string(o, "old_string");
        auto newText = string(o, "new_string");
        if (!oldText || !newText)
            return std::nullopt;
        return ChatEdit{*oldText, *newText};
    };
    if (name == QLatin1StringView("Edit")) {
        if (auto e = edit(input))
            call.edits.append(*e);
    } else if (name == QLatin1StringView("MultiEdit")) {
        // Edits keep their written order, and an entry lacking one of its texts is skipped without
        // losing the others.
        for (const Object& o : objects(input, "edits").value_or(QList<Object>())) {
            if (auto e = edit(o))
                call.edits.append(*e);
        }
    } else if (name == QLatin1StringView("Write")) {
        // Writing a file is recorded as an edit from nothing, so its whole content counts as new
        // text.
        if (auto content = string(input, "content"))
            call.edits.append(ChatEdit{QString(), *content});
    }
    return call;
}

// Decodes one block of a message. Text, thinking and pictures have no id of their own and take the
// fallback; a tool call keeps its own, since results refer to it. For nullopt, the decoder of
// assistant lines puts an empty text block in the place, so positions still match the streamed
// ones.
std::optional<ChatBlock> block(const Object& block, const QString& fallbackID) {
    const auto type = stringView(block, "type");
    if (!type)
        return std::nullopt;
    if (*type == "text")
        return ChatBlock::text(fallbackID, string(block, "text").value_or(QString()));
    if (*type == "thinking")
        return ChatBlock::thinking(fallbackID, string(block, "thinking").value_or(QString()));
    // The content is withheld, so the block appears as thinking with no text instead of vanishing.
    if (*type == "redacted_thinking")
        return ChatBlock::thinking(fallbackID, QString());
    if (*type == "image") {
        if (auto img = image(block))
            return ChatBlock::image(fallbackID, *img);
        return std::nullopt;
    }
    if (*type == "tool_use" || *type == "server_tool_use") {
        auto id = string(block, "id");
        if (!id)
            return std::nullopt;
        return ChatBlock::tool(toolCall(*id, string(block, "name").value_or(QStringLiteral("Tool")),
                                        object(block, "input").value_or(emptyObject())));
    }
    return std::nullopt;
}

std::optional<ChatToolResult> serverToolResult(const Object& block) {
    const auto type = stringView(block, "type");
    const auto toolUseID = string(block, "tool_use_id");
    // "web_search_tool_result" passes, but a plain "tool_result" does not, as it lacks the leading
    // underscore; userEvents reads those.
    if (!type || !toolUseID || !type->ends_with("_tool_result"))
        return std::nullopt;
    ChatToolResult result{*toolUseID, std::nullopt, {}, flag(block, "is_error"), false, std::nullopt};
    QStringList texts;
    // The content comes in three shapes: a string, a list of parts, or one object whose fields
    // tell the outcome. Only the last can turn the result into an error that the block's own flag
    // did not announce.
    if (auto s = string(block, "content")) {
        texts.append(*s);
    } else if (auto parts = eachObject(block, "content")) {
        // Text parts as they are; a found page as its title and address.
        for (const Object& part : *parts) {
            if (auto t = string(part, "text"))
                texts.append(*t);
            else if (auto url = string(part, "url"))
                texts.append(titled(string(part, "title"), *url));
            if (auto img = image(part))
                result.images.append(*img);
        }
    } else if (auto content = object(block, "content")) {
        readServerOutcome(*content, texts, result.isError);
    }
    // With nothing to show, the text stays unset, which differs from a result that is an empty
    // string.
    if (!texts.isEmpty())
        result.text = texts.join(u'\n');
    return result;
}

ChatQuestion question(const Object& input, const QString& id) {
    // The id is the one the caller answers to. The tool call's id is left unset for the caller to
    // fill in, as the input does not contain it.
    ChatQuestion q{id, {}, std::nullopt};
    for (const Object& item : objects(input, "questions").value_or(QList<Object>())) {
        ChatQuestion::Item entry;
        entry.header = string(item, "header");
        // A missing question or option label becomes an empty string instead of dropping the
        // entry, so the entries keep their count and order.
        entry.question = string(item, "question").value_or(QString());
        for (const Object& option : objects(item, "options").value_or(QList<Object>()))
            entry.options.append({string(option, "label").value_or(QString()), string(option, "description")});
        entry.multiSelect = flag(item, "multiSelect");
        q.items.append(entry);
    }
    return q;
}

// Gives at most one event for a line. The transcript flag tells a line of a session file from a
// live one: only in a transcript can the line become a User event.
QList<ChatEvent> userEvents(const Object& line, const QDateTime& date, const std::optional<QString>& parent,
                            bool transcript) {
    auto message = object(line, "message");
    if (!message)
        return {};

    // Content is either one string or a list of blocks; just one of these two is filled.
    QList<Object> blocks;
    std::optional<QString> plainText;
    if (auto s = string(*message, "content"))
        plainText = s;
    else
        blocks = eachObject(*message, "content").value_or(QList<Object>());

    // What the tool reported beside its result ("toolUseResult" in files).
    auto useResult = object(line, "tool_use_result");
    if (!useResult)
        useResult = object(line, "toolUseResult");
    // The flag belongs to the line, so it is given to each result found in it.
    const bool isAsync = useResult && flag(*useResult, "isAsync");
    // A subagent's clean report, without the frame that hands it to the model.
    std::optional<QString> report;
    if (useResult && stringView(*useResult, "agentId")) {
        QStringList texts;
        for (const Object& part : eachObject(*useResult, "content").value_or(QList<Object>())) {
            if (stringView(part, "type") == std::optional<std::string_view>("text"))
                texts.append(string(part, "text").value_or(QString()));
        }
        if (!texts.isEmpty())
            report = texts.join(u'\n');
    }

    QList<ChatToolResult> results;
    for (const Object& b : blocks) {
        if (stringView(b, "type") != std::optional<std::string_view>("tool_result"))
            continue;
        // A result is matched to its call by this id; without it there is nothing to attach the
        // result to, and the block is skipped.
        auto toolUseID = string(b, "tool_use_id");
        if (!toolUseID)
            continue;
        ChatToolResult result{*toolUseID, std::nullopt, {}, flag(b, "is_error"), isAsync};
        if (auto s = string(b, "content")) {
            result.text = s;
        } else if (auto content = value(b, "content")) {
            QStringList texts;
            readOutput(*content, texts, result.images, 0);
            if (!texts.isEmpty())
                result.text = texts.join(u'\n');
        }
        // The tag is removed only from failed results. A successful output that happens to contain
        // it, such as a file that was read, stays untouched.
        if (result.isError && result.text)
            result.text = withoutErrorTag(*result.text);
        results.append(result);
    }
    // The report belongs to the line and names no call, so it can be assigned only when the line
    // holds exactly one result.
    if (results.size() == 1)
        results.first().report = report;
    // Results take the whole line: any text or picture beside them is not shown. This comes before
    // the synthetic test, so results are kept even on a line with that mark.
    if (!results.isEmpty())
        return {ChatEvent::ToolResults{results, parent}};
    // Prompts the agent writes to the model itself (after an output limit, a
    // refusal) are not the user's words; the agent has a line of its own for
    // the user when there is something to say.
    if (flag(line, "isSynthetic"))
        return {};

    QStringList texts;
    QList<ChatImage> images;
    if (plainText)
        texts.append(*plainText);
    for (const Object& b : blocks) {
        if (stringView(b, "type") == std::optional<std::string_view>("text")) {
            if (auto t = string(b, "text"))
                texts.append(*t);
        } else if (auto img = image(b)) {
            images.append(*img);
        }
    }
    // Each text is tested on its own because joining would hide the emptiness: two empty texts
    // join to a single newline, which is not empty.
    const bool anyText = std::any_of(texts.begin(), texts.end(), [](const QString& t) { return !t.isEmpty(); });
    if (!anyText && images.isEmpty())
        return {};
    QString text = anyText ? texts.join(u'\n') : QString();

    // The agent tells the model that a background task ended in a line of
    // the user's; it is the task's end, not something the user wrote.
    if (text.startsWith(QLatin1String("<task-notification>")))
        return taskNotification(text);
    const QString id = lineID(line);
    if (text.startsWith(QLatin1String("[Request interrupted")))
        return {ChatEvent::Notice{id, text, date, parent}};
    if (transcript) {
        if (auto command = slashCommand(text))
            return {ChatEvent::User{userMessageOf(id, *command, images, date)}};
    }
    // Nullopt means the text is not command output and the tests go on. An empty string means a
    // command that printed nothing, and that ends the line without an event.
    if (std::optional<QString> output = localCommandOutput(text)) {
        if (output->isEmpty())
            return {};
        return {ChatEvent::Notice{id, *output, date, parent}};
    }
    if (text.startsWith(QLatin1String("<local-command-caveat>")) ||
        text.startsWith(QLatin1String("<system-reminder>")))
        return {};
    // A live line that gets this far is shown as a notice carrying its text alone, without
    // pictures.
    if (!transcript)
        return {ChatEvent::Notice{id, text, date, parent}};
    return {ChatEvent::User{userMessageOf(id, text, images, date)}};
}

QList<ChatEvent> queuedPromptEvents(const Object& line, const QDateTime& date) {
    const auto attachment = object(line, "attachment");
    if (!attachment || stringView(*attachment, "type") != std::optional<std::string_view>("queued_command"))
        return {};
    // A missing mode counts as a prompt; only a mode that is present and different rules the line
    // out.
    if (auto mode = stringView(*attachment, "commandMode"); mode && *mode != "prompt")
        return {};
    QStringList texts;
    QList<ChatImage> images;
    if (auto s = string(*attachment, "prompt")) {
        texts.append(*s);
    } else {
        for (const Object& b : objects(*attachment, "prompt").value_or(QList<Object>())) {
            if (stringView(b, "type") == std::optional<std::string_view>("text"))
                texts.append(string(b, "text").value_or(QString()));
            else if (auto img = image(b))
                images.append(*img);
        }
    }
    // Trimming the joined text makes a prompt of blanks count as empty, so it is shown only if it
    // has a picture.
    const QString text = texts.join(u'\n').trimmed();
    if (text.isEmpty() && images.isEmpty())
        return {};
    return {ChatEvent::User{userMessageOf(lineID(line), text, images, date)}};
}

std::optional<QString> localCommandOutput(const QString& text) {
    if (!text.startsWith(QLatin1String("<local-command-stdout>")) &&
        !text.startsWith(QLatin1String("<local-command-stderr>")))
        return std::nullopt;
    QString rest = text;
    // The marks are removed wherever they stand, not just at the ends, so normal and error output
    // in one text read on as one. "<local-command-stdout>Done</local-command-stdout>" becomes
    // "Done".
    for (const char* mark : {"<local-command-stdout>", "</local-command-stdout>", "<local-command-stderr>",
                             "</local-command-stderr>"})
        rest.remove(QLatin1String(mark));
    return rest.trimmed();
}

bool failedStatus(const QString& status) {
    // Anything but these three words is a failure, including a status not known here and an empty
    // one. Callers therefore put "completed" in place of a missing status, and taskUpdate first
    // checks that the status is an ending one; otherwise "running" would count as failed.
    return status != QLatin1StringView("completed") && status != QLatin1StringView("success") &&
           status != QLatin1StringView("done");
}

QList<ChatEvent> taskNotification(const QString& text) {
    const std::optional<QString> toolID = tag(text, QStringLiteral("tool-use-id"));
    // The call's id is the only link to the task here, so a notification without one produces no
    // event.
    if (!toolID || toolID->isEmpty())
        return {};
    const bool failed = failedStatus(tag(text, QStringLiteral("status")).value_or(QStringLiteral("completed")));
    std::optional<QString> summary = tag(text, QStringLiteral("result"));
    // The task's own result is preferred; an absent or empty one gives way to the summary, which
    // may itself be absent.
    if (!summary || summary->isEmpty())
        summary = tag(text, QStringLiteral("summary"));
    return {ChatEvent::TaskEnded{*toolID, failed, summary}};
}

ChatMessage userMessage(const QString& text, const QList<ChatAttachment>& attachments, const QUrl& folder,
                        const QString& id) {
    ChatMessage message{id, ChatMessage::Role::user, {}, QDateTime::currentDateTimeUtc(), false};
    const QString shown = promptText(text, attachments, folder);
    if (!shown.isEmpty())
        message.blocks.append(ChatBlock::text(id + QStringLiteral("-text"), shown));
    for (qsizetype i = 0; i < attachments.size(); ++i) {
        // The index counts all attachments, not just pictures: with another kind at 0 and a
        // picture at 1, the block id ends in "-image-1". Other kinds get no block of their own.
        if (const auto* img = std::get_if<ChatAttachment::Image>(&attachments[i].kind))
            message.blocks.append(ChatBlock::image(id + QStringLiteral("-image-") + QString::number(i),
                                                   ChatImage{img->data, std::nullopt, img->mediaType}));
    }
    return message;
}

} // namespace kestro::ChatProtocol
