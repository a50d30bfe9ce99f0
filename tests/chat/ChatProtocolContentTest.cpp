/*
 * Checks how the JSON of the chat protocol becomes what the chat shows: blocks, pictures, tool
 * calls with their summaries and edits, tool results, user messages and notices. Small pieces of
 * JSON go straight to the ChatProtocol function concerned, while whole lines are decoded as live
 * or stored ones, because the same user line can give a notice in one and a user message in the
 * other. Most tests are tables of an input and its expected value, and each failure prints its
 * input. No state passes between the tests, but the summaries need a temporary home, as paths
 * inside it are shortened.
 */
#include "ChatDecodeSupport.h"

#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace kestro;
using namespace kestro::test;

namespace {
// "m-3" is the id handed to a block that brings none of its own, such as text or thinking; a tool
// call keeps the id from its JSON.
std::optional<ChatBlock> blockOf(const std::string& json) { return ChatProtocol::block(*Json(json), "m-3"); }

QString summaryOf(const char* tool, const std::string& input) { return ChatProtocol::summary(tool, *Json(input)); }
} // namespace

TEST(ChatProtocolContent, Blocks) {
    EXPECT_EQ(blockOf(R"({"type":"text","text":"hi"})"), ChatBlock::text("m-3", "hi"));
    // A missing text still makes a block, an empty one. Redacted thinking likewise keeps its place
    // as an empty thinking block, and its data is dropped.
    EXPECT_EQ(blockOf(R"({"type":"text"})"), ChatBlock::text("m-3", ""));
    EXPECT_EQ(blockOf(R"({"type":"thinking","thinking":"hm","signature":"x"})"), ChatBlock::thinking("m-3", "hm"));
    EXPECT_EQ(blockOf(R"({"type":"redacted_thinking","data":"zz"})"), ChatBlock::thinking("m-3", ""));
    // Tool results name their call by id, so a call without one could never be matched to its
    // result and gives no block.
    EXPECT_FALSE(blockOf(R"({"type":"tool_use","name":"Bash","input":{}})"));
    EXPECT_FALSE(blockOf(R"({"text":"no type"})"));
    EXPECT_FALSE(blockOf(R"({"type":"image","source":{"type":"file","file_id":"f"}})"));

    // Only the id is required. A missing name becomes "Tool", and a missing input is shown like an
    // empty object, with the line break that indented JSON puts between the braces.
    const auto unnamed = blockOf(R"({"type":"tool_use","id":"tu1"})");
    ASSERT_TRUE(unnamed && unnamed->toolCall());
    EXPECT_EQ(unnamed->toolCall()->name, QStringLiteral("Tool"));
    EXPECT_EQ(unnamed->toolCall()->inputJSON, QStringLiteral("{\n}"));
    EXPECT_EQ(unnamed->toolCall()->summary, QString());
    EXPECT_EQ(unnamed->id(), QStringLiteral("tu1"));
    // A tool run on the server's side becomes an ordinary tool call, with a summary taken from its
    // input in the same way.
    const auto server = blockOf(R"({"type":"server_tool_use","id":"srv","name":"web_search","input":{"query":"kestrels"}})");
    ASSERT_TRUE(server && server->toolCall());
    EXPECT_EQ(server->toolCall()->summary, QStringLiteral("kestrels"));
}

TEST(ChatProtocolContent, Images) {
    // Puts the source into an otherwise valid image block, so that each case below differs in its
    // source alone.
    auto imageOf = [](const std::string& source) {
        return ChatProtocol::image(*Json(R"({"type":"image","source":)" + source + "}"));
    };
    EXPECT_EQ(imageOf(R"({"type":"base64","media_type":"image/png","data":"aGVsbG8="})"),
              (ChatImage{QByteArray("hello"), std::nullopt, "image/png"}));
    EXPECT_EQ(imageOf(R"({"type":"url","url":"https://example.com/a.png"})"),
              (ChatImage{std::nullopt, QUrl("https://example.com/a.png"), std::nullopt}));
    // An address source without an address still gives an image, one with neither data nor URL. A
    // base64 source without data, in the list below, gives none.
    EXPECT_EQ(imageOf(R"({"type":"url"})"), (ChatImage{}));
    // Base64 is read strictly: a line break, a space, missing padding, a character outside the
    // alphabet or padding in the middle rejects the whole picture instead of decoding part of it.
    // A source of unknown or missing type is rejected too.
    for (const char* bad : {R"({"type":"base64","data":"aGVs\nbG8="})", R"({"type":"base64","data":"aGVs bG8="})",
                            R"({"type":"base64","data":"aGVsbG8"})", R"({"type":"base64","data":"aGV*bG8="})",
                            R"({"type":"base64","data":"aG=sbG8="})", R"({"type":"base64"})", R"({})",
                            R"({"type":"file"})"})
        EXPECT_FALSE(imageOf(bad)) << bad;
    // A usable source is not enough; the block's own type must be "image".
    EXPECT_FALSE(ChatProtocol::image(*Json(R"({"type":"text","source":{"type":"url","url":"x"}})")));
}

TEST(ChatProtocolContent, ToolCallsAndEdits) {
    const ChatToolCall edit = ChatProtocol::toolCall(
        "t1", "Edit", *Json(R"({"file_path":"/w/a.cpp","old_string":"a","new_string":"b","replace_all":false})"));
    // Keys are shown sorted, not in the order they came: "new_string" stands before "old_string"
    // although the input has them the other way round. There is no line break at the end.
    EXPECT_EQ(edit.inputJSON,
              QStringLiteral("{\n    \"file_path\": \"/w/a.cpp\",\n    \"new_string\": \"b\",\n    \"old_string\": \"a\",\n    \"replace_all\": false\n}"));
    EXPECT_EQ(edit.filePath, QStringLiteral("/w/a.cpp"));
    EXPECT_EQ(edit.edits, (QList<ChatEdit>{{"a", "b"}}));
    // A call read from its own block has no result yet, so it starts as running.
    EXPECT_EQ(edit.status, ChatToolCall::Status::running);

    const ChatToolCall multi = ChatProtocol::toolCall(
        "t2", "MultiEdit",
        *Json(R"({"file_path":"/w/b","edits":[{"old_string":"1","new_string":"2"},{"old_string":"3"},{"old_string":"5","new_string":"6"}]})"));
    // The middle edit lacks its "new_string" and is left out, without losing the edits before and
    // after it.
    EXPECT_EQ(multi.edits, (QList<ChatEdit>{{"1", "2"}, {"5", "6"}}));
    const ChatToolCall write = ChatProtocol::toolCall("t3", "Write", *Json(R"({"file_path":"/w/c","content":"all"})"));
    // A written file counts as one edit from nothing to its whole content.
    EXPECT_EQ(write.edits, (QList<ChatEdit>{{"", "all"}}));
    // Edits depend on the tool's name as well as its fields: the same two strings in a Bash call
    // mean nothing.
    EXPECT_TRUE(ChatProtocol::toolCall("t4", "Bash", *Json(R"({"old_string":"a","new_string":"b"})")).edits.isEmpty());

    EXPECT_EQ(ChatProtocol::toolCall("t5", "NotebookEdit", *Json(R"({"notebook_path":"/n.ipynb"})")).filePath,
              QStringLiteral("/n.ipynb"));
    // "file_path" present but not a string: absent, not the notebook path.
    EXPECT_FALSE(ChatProtocol::toolCall("t6", "X", *Json(R"({"file_path":3,"notebook_path":"/n"})")).filePath);
}

// A tool call's input is shown as Qt writes it indented, which the writer
// of our own must match to the byte: key order, duplicates, numbers, escapes.
TEST(ChatProtocolContent, ToolInputWrittenAsQtWritesIt) {
    // The numbers include 9007199254740993, which a double cannot hold exactly, and
    // 12345678901234567890, which is too large for a signed 64-bit integer. The emoji key tells
    // two sort orders apart: its first UTF-16 unit, D83D, comes before E000 and FFFF, but its code
    // point comes after both. One object has "a" twice, so it also matters which of the values is
    // kept.
    const char* inputs[] = {
        R"({})",
        R"({"b":1.0,"a":1e20,"c":0.5,"d":-0.0,"e":12345678901234567890,"f":1.5e300,"g":-7,"h":9007199254740993})",
        R"({"i":3.0e2,"j":1e-7,"k":4.5e15,"l":-9223372036854775808,"m":9223372036854775807,"n":123456789.125})",
        R"({"s":"a\u0001b\u007f\u0080\u2028\ud83d\ude00 \"q\" \\ \/ \t\n\r\b\f\u001f","é":1,"z":2,"Z":3})",
        R"({"\ud83d\ude00":4,"\uffff":5,"\ue000":6,"ab":7,"a":8,"a\u00e9":9})",
        R"({"a":[],"b":{},"c":[1,[2,{}],{"x":null}],"a":true,"d":[[]],"e":false})",
        R"({"command":"ls -la","description":"List","timeout":120000,"nested":{"deep":{"deeper":[1,2,3]}}})",
    };
    for (const char* input : inputs) {
        // The expected text comes from Qt itself at run time, so the test follows whatever the Qt
        // in use writes. Qt ends an indented document with a line break that our writer leaves
        // out, hence chopped(1).
        const QByteArray qt = QJsonDocument(ChatJson::toQt(*Json(input))).toJson(QJsonDocument::Indented).chopped(1);
        EXPECT_EQ(ChatJson::pretty(*Json(input)), QString::fromUtf8(qt)) << input;
    }
}

TEST(ChatProtocolContent, Summaries) {
    // Has to exist before the cases are built, since their inputs and expected values contain its
    // path.
    TempHome home;
    // The path is pasted into the JSON unescaped, so it must not contain a quote or a backslash.
    const std::string h = home.path().toStdString();
    // When a tool's usual field is missing or blank, another string of the input serves instead,
    // taken in key order: with "b" given before "a", the value of "a" is shown. Blank strings and
    // very long ones are passed over, such as the 200 letters before "short", and numbers and
    // booleans never serve, so an input of only those has an empty summary.
    struct Case {
        const char* tool;
        std::string input;
        QString summary;
    };
    // A summary is a single line, and U+2028 ends a line just as "\n" does. The home folder
    // becomes "~" only as a whole path component: with "x/a" stuck directly to its name the path
    // lies outside it and stays as it is. Commands are trimmed, but a question keeps its leading
    // space.
    const Case cases[] = {
        {"Bash", R"({"command":"  make\nmake test","description":"Build"})", "make"},
        {"Bash", R"({"command":"   ","description":" Build it "})", "Build it"},
        {"Read", R"({"file_path":")" + h + R"(/src/a.cpp"})", "~/src/a.cpp"},
        {"Write", R"({"file_path":")" + h + R"("})", "~"},
        {"Edit", R"({"file_path":")" + h + R"(x/a"})", QString::fromStdString(h + "x/a")},
        {"Grep", R"({"pattern":"TODO","path":")" + h + R"(/w"})", "TODO in ~/w"},
        {"Grep", R"({"pattern":"TODO"})", "TODO"},
        {"Grep", R"({"path":"/w","glob":"*.h"})", "*.h"},
        {"Glob", R"({"pattern":"**/*.cpp"})", "**/*.cpp"},
        {"WebFetch", R"({"url":"https://a.b","prompt":"p"})", "https://a.b"},
        {"WebSearch", R"({"query":"q"})", "q"},
        // Tools the model runs on its side, by what each acts on.
        {"web_fetch", R"({"url":"https://a.b"})", "https://a.b"},
        {"web_search", R"({"query":"q"})", "q"},
        {"code_execution", R"({"code":"x = 6 * 7\nx += 1"})", "x = 6 * 7"},
        {"bash_code_execution", R"({"command":"ls -la"})", "ls -la"},
        {"text_editor_code_execution", R"({"command":"view","path":"/tmp/a.py"})", "/tmp/a.py"},
        {"Agent", R"({"subagent_type":"Explore"})", "Explore"},
        {"Task", R"({"description":"Find it","subagent_type":"Explore"})", "Find it"},
        {"Skill", R"({"command":"pdf"})", "pdf"},
        {"TodoWrite", R"({"todos":[{},{},{}]})", "3 to-dos"},
        {"TodoWrite", R"({"todos":[]})", "0 to-dos"},
        {"TodoWrite", R"({"note":"fallback"})", "fallback"},
        {"AskUserQuestion", R"({"questions":[{"question":" Which one?\nreally"}]})", " Which one?"},
        {"AskUserQuestion", R"({"questions":[],"z":"other"})", "other"},
        {"Mystery", R"({"b":"second","a":" first "})", "first"},
        {"Mystery", R"({"a":")" + std::string(200, 'x') + R"(","b":"   ","c":"short"})", "short"},
        {"Mystery", R"({"a":1,"b":true})", ""},
        {"Mystery", R"({"a":"one\u2028two"})", "one"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(summaryOf(c.tool, c.input), c.summary) << c.tool << " " << c.input;
    // The summary can also be made from raw bytes, which are parsed first. Bytes that are not JSON
    // give an empty summary, not an error.
    EXPECT_EQ(ChatProtocol::summary("Bash", QByteArray(R"({"command":"ls"})")), QStringLiteral("ls"));
    EXPECT_EQ(ChatProtocol::summary("Bash", QByteArray("broken")), QString());
}

TEST(ChatProtocolContent, ToolResultLines) {
    // "isAsync" stands once, beside the message, but applies to the whole line: every result
    // expected below ends in true. The parent is likewise read from the line and not from the
    // single results.
    const auto results = only<ChatEvent::ToolResults>(live(
        R"({"type":"user","parent_tool_use_id":"agent1","tool_use_result":{"isAsync":true},"message":{"role":"user","content":[
            {"type":"tool_result","tool_use_id":"a","content":"plain","is_error":true},
            {"type":"tool_result","tool_use_id":"b","content":[{"type":"text","text":"one"},{"type":"image","source":{"type":"base64","media_type":"image/png","data":"aGk="}},{"type":"text","text":"two"}]},
            {"type":"tool_result","tool_use_id":"c","content":[{"type":"image","source":{"type":"url","url":"https://x/y.png"}}]},
            {"type":"tool_result","tool_use_id":"d"},
            {"type":"tool_result","content":"no id"},
            {"type":"tool_result","tool_use_id":"e","content":"<tool_use_error>File does not exist.</tool_use_error>","is_error":true},
            {"type":"tool_result","tool_use_id":"f","content":[{"type":"text","text":"<tool_use_error>Denied</tool_use_error>"}],"is_error":true},
            {"type":"tool_result","tool_use_id":"g","content":"<tool_use_error>as printed</tool_use_error>"},
            {"type":"text","text":"ignored"}]}})"));
    EXPECT_EQ(results.parent, QStringLiteral("agent1"));
    // Nine parts give seven results: the one without an id and the loose text block are dropped.
    // In "b" the texts are joined by a line break across the picture between them, and the picture
    // goes to its own list. "c" and "d" have no text at all, which is nullopt and not an empty
    // string.
    EXPECT_EQ(results.results,
              (QList<ChatToolResult>{
                  {"a", "plain", {}, true, true},
                  {"b", "one\ntwo", {ChatImage{QByteArray("hi"), std::nullopt, "image/png"}}, false, true},
                  {"c", std::nullopt, {ChatImage{std::nullopt, QUrl("https://x/y.png"), std::nullopt}}, false, true},
                  {"d", std::nullopt, {}, false, true},
                  // A failure shows without the tag the model reads it in.
                  {"e", "File does not exist.", {}, true, true},
                  {"f", "Denied", {}, true, true},
                  {"g", "<tool_use_error>as printed</tool_use_error>", {}, false, true}}));
    // A line whose results are all dropped is read as text.
    EXPECT_EQ(only<ChatEvent::Notice>(live(
                  R"({"type":"user","uuid":"u1","message":{"content":[{"type":"tool_result","content":"x"},{"type":"text","text":"hello"}]}})")).text,
              QStringLiteral("hello"));
}

// What MCP servers and the agent's own tools hand back mixes kinds: every
// part that has text or a picture shows it, and a part of a kind not known
// here, or one missing its fields, shows nothing without hiding the rest.
TEST(ChatProtocolContent, ToolResultsOfMixedParts) {
    struct Case {
        const char* content;
        // Absent when no part had text to show, even if there were pictures.
        std::optional<QString> text;
        QList<ChatImage> images;
    };
    const ChatImage png{QByteArray("hi"), std::nullopt, "image/png"};
    // Texts are joined by line breaks in the order of their parts, and pictures are collected
    // separately. A document that holds further parts is unpacked in place, so "Inner" lands
    // between "Doc text" and "Report.pdf" while its picture joins the images. The PDF's data is
    // not text, so its title stands for it. Links and search results show their name or title, a
    // dash and their address.
    const Case cases[] = {
        // A bare string beside blocks is text of its own.
        {R"(["plain",{"type":"text","text":"block"},7,null])", "plain\nblock", {}},
        // The browser's screenshot: a picture with its caption.
        {R"([{"type":"image","source":{"type":"base64","media_type":"image/png","data":"aGk="}},{"type":"text","text":"Screenshot of tab 1"}])",
         "Screenshot of tab 1", {png}},
        // Images by address, and as MCP writes them.
        {R"([{"type":"image","source":{"type":"url","url":"https://x/y.png"}},{"type":"image","data":"aGk=","mimeType":"image/png"}])",
         std::nullopt, {ChatImage{std::nullopt, QUrl("https://x/y.png"), std::nullopt}, png}},
        // Kinds the model reads: a document's text, a search result's heading and text.
        {R"([{"type":"document","source":{"type":"text","media_type":"text/plain","data":"Doc text"}},
             {"type":"document","source":{"type":"content","content":[{"type":"text","text":"Inner"},{"type":"image","source":{"type":"base64","media_type":"image/png","data":"aGk="}}]}},
             {"type":"document","source":{"type":"base64","media_type":"application/pdf","data":"JVBERi0="},"title":"Report.pdf"},
             {"type":"search_result","source":"https://docs/a","title":"A page","content":[{"type":"text","text":"Found words"}]}])",
         "Doc text\nInner\nReport.pdf\nA page — https://docs/a\nFound words", {png}},
        // What MCP servers return as they wrote it: a resource's text or picture, a link.
        {R"([{"type":"resource","resource":{"uri":"file:///n.txt","mimeType":"text/plain","text":"Notes"}},
             {"type":"resource","resource":{"uri":"file:///p.png","mimeType":"image/png","blob":"aGk="}},
             {"type":"resource_link","uri":"file:///big.log","name":"big.log"}])",
         "Notes\nbig.log — file:///big.log", {png}},
        // Unknown kinds and broken parts show nothing, and hide nothing.
        {R"([{"type":"tool_reference","tool_name":"mcp__x__y"},{"type":"text"},{"type":"image"},{"type":"image","source":{"type":"file","file_id":"f1"}},
             {"text":"untyped"},{"type":"audio","data":"aGk=","mimeType":"audio/wav"},{"type":"text","text":"kept"}])",
         "kept", {}},
        {R"([{"type":"tool_reference","tool_name":"mcp__x__y"}])", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        // Each content is wrapped in a complete line, so the case passes through the decoding of
        // lines and not only that of a single result.
        const auto results = only<ChatEvent::ToolResults>(live(
            std::string(R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t","content":)") +
            c.content + "}]}}"));
        // Stops the test here if there is no result, because first() may not be called on an empty
        // list. Even content with nothing to show must give one result, as in the last case, so
        // that its call is still answered.
        ASSERT_EQ(results.results.size(), 1) << c.content;
        EXPECT_EQ(results.results.first().text, c.text) << c.content;
        EXPECT_EQ(results.results.first().images, c.images) << c.content;
    }
    // A line whose content mixes a stray string with its results keeps them.
    EXPECT_EQ(only<ChatEvent::ToolResults>(live(
                  R"({"type":"user","message":{"content":["stray",{"type":"tool_result","tool_use_id":"t","content":"ok"}]}})"))
                  .results.first().text,
              QStringLiteral("ok"));
}

TEST(ChatProtocolContent, UserTextLines) {
    // The content is pasted in as JSON, so a plain string has to bring its own quotes. Anything in
    // extra goes between other keys and must begin with a comma.
    auto userLine = [](const std::string& content, const char* extra = "") {
        return std::string(R"({"type":"user","uuid":"u1","timestamp":"2025-01-01T00:00:00Z")") + extra +
               R"(,"message":{"role":"user","content":)" + content + "}}";
    };
    // Live: any text is a notice; the user's own turns are shown when sent.
    EXPECT_EQ(only<ChatEvent::Notice>(live(userLine(R"("Hello")"))).text, QStringLiteral("Hello"));
    // Text that is empty, or no content at all, makes no event rather than an empty notice.
    EXPECT_TRUE(live(userLine(R"([{"type":"text","text":""}])")).isEmpty());
    EXPECT_TRUE(live(userLine(R"([])")).isEmpty());

    // The same moment as the timestamp in userLine, which ends in Z and is therefore UTC.
    const QDateTime date(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    // In a stored turn all text is gathered into one block at the front and the pictures follow
    // it. They are numbered among themselves: the pictures at positions 1 and 3 of the content
    // become image-0 and image-1.
    const auto message = only<ChatEvent::User>(stored(userLine(
        R"([{"type":"text","text":"a"},{"type":"image","source":{"type":"base64","media_type":"image/png","data":"aGk="}},{"type":"text","text":"b"},{"type":"image","source":{"type":"url","url":"https://x/y.png"}}])")));
    EXPECT_EQ(message.message,
              (ChatMessage{"u1",
                           ChatMessage::Role::user,
                           {ChatBlock::text("u1-text", "a\nb"),
                            ChatBlock::image("u1-image-0", ChatImage{QByteArray("hi"), std::nullopt, "image/png"}),
                            ChatBlock::image("u1-image-1", ChatImage{std::nullopt, QUrl("https://x/y.png"), std::nullopt})},
                           date,
                           false}));

    // At most one of the two expectations is set. With neither, the line must give no event at
    // all.
    struct Case {
        const char* text;
        std::optional<QString> user;   // a user message with this text
        std::optional<QString> notice; // or a notice
    };
    // A slash command is put back together from its tags as the user would type it: the name, then
    // the trimmed arguments, with no space left over when these are empty or missing. Tags in the
    // wrong order are no command, and the text stays as written. Command output becomes a notice
    // unless it is blank.
    const Case cases[] = {
        {"plain", "plain", {}},
        {"[Request interrupted by user]", {}, "[Request interrupted by user]"},
        {"<command-message>model</command-message>\n<command-name>/model</command-name>\n<command-args> opus </command-args>",
         "/model opus", {}},
        {"<command-name>/clear</command-name><command-args></command-args>", "/clear", {}},
        {"<command-name>/cost</command-name>", "/cost", {}},
        {"</command-name>x<command-name>/bad", "</command-name>x<command-name>/bad", {}},
        {"<local-command-stdout>Set model to opus</local-command-stdout>", {}, "Set model to opus"},
        {"<local-command-stdout> \n</local-command-stdout>", {}, {}},
        {"<local-command-caveat>Caveat</local-command-caveat>", {}, {}},
        {"<system-reminder>x</system-reminder>", {}, {}},
    };
    for (const Case& c : cases) {
        // Qt builds this JSON so that line breaks and quotes in the case's text are escaped
        // properly.
        const QString content = QString::fromUtf8(QJsonDocument(QJsonArray{QJsonObject{{"type", "text"}, {"text", c.text}}}).toJson(QJsonDocument::Compact));
        const auto events = stored(userLine(content.toStdString()));
        if (c.user) {
            // Both assertions guard the next line, which takes the first event and reads it as a
            // user message without checking again.
            ASSERT_EQ(events.size(), 1) << c.text;
            ASSERT_TRUE(events[0].is<ChatEvent::User>()) << c.text;
            EXPECT_EQ(events[0].as<ChatEvent::User>()->message.blocks, (QList<ChatBlock>{ChatBlock::text("u1-text", *c.user)}));
        } else if (c.notice) {
            EXPECT_EQ(only<ChatEvent::Notice>(events), (ChatEvent::Notice{"u1", *c.notice, date, std::nullopt})) << c.text;
        } else {
            EXPECT_TRUE(events.isEmpty()) << c.text;
        }
    }
    // In a session file, lines marked as meta or as belonging to a side chain are skipped, even
    // with ordinary text. The live stream does not skip a meta line, as the last check shows.
    EXPECT_TRUE(stored(userLine(R"("x")", R"(,"isMeta":true)")).isEmpty());
    EXPECT_TRUE(stored(userLine(R"("x")", R"(,"isSidechain":true)")).isEmpty());
    EXPECT_EQ(live(userLine(R"("x")", R"(,"isMeta":true)")).size(), 1);

    // Without "uuid" the id is a fresh upper-case UUID.
    const auto fresh = only<ChatEvent::User>(stored(R"({"type":"user","message":{"content":"hi"}})"));
    // The block's id is built from the message's id, so both must come from the same UUID and not
    // from two separate ones.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(fresh.message.id).hasMatch());
    EXPECT_EQ(fresh.message.blocks.first().id(), fresh.message.id + "-text");
}

TEST(ChatProtocolContent, TextMeantForTheModelIsNotShown) {
    // The same in the live stream and in a session file.
    const QDateTime date(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    struct Case {
        std::string line;
        // Absent when the line must give no event.
        std::optional<QString> notice;
    };
    // Takes plain text and escapes it, unlike userLine in the test above, which expects finished
    // JSON.
    auto user = [](const QString& text, const char* extra = "") {
        const QString content = QString::fromUtf8(QJsonDocument(QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}).toJson(QJsonDocument::Compact));
        return std::string(R"({"type":"user","uuid":"u1","timestamp":"2025-01-01T00:00:00Z")") + extra +
               R"(,"message":{"role":"user","content":)" + content.toStdString() + "}}";
    };
    // Ordinary user text is not among these cases, because there the two sources differ: a notice
    // when live, a user message when stored. "isSynthetic" hides a line whose text has no telling
    // tag. The assistant line repeats a command's output and must become one notice, not a reply.
    const Case cases[] = {
        {user("<local-command-stdout>Set model to opus</local-command-stdout>"), "Set model to opus"},
        {user("<local-command-stderr>No such model</local-command-stderr>"), "No such model"},
        {user("<local-command-caveat>Caveat</local-command-caveat>"), std::nullopt},
        {user("<system-reminder>x</system-reminder>"), std::nullopt},
        {user("Output token limit hit. Resume directly.", R"(,"isSynthetic":true)"), std::nullopt},
        {R"({"type":"system","subtype":"informational","uuid":"u1","timestamp":"2025-01-01T00:00:00Z","content":"The safeguards stopped the response above","level":"notice"})",
         "The safeguards stopped the response above"},
        {R"({"type":"system","subtype":"local_command","uuid":"u1","timestamp":"2025-01-01T00:00:00Z","content":"<local-command-stdout>Set model to Sonnet</local-command-stdout>"})",
         "Set model to Sonnet"},
        {R"({"type":"assistant","uuid":"u1","timestamp":"2025-01-01T00:00:00Z","local_command_source":"<local-command-stdout>Set model to Sonnet</local-command-stdout>","message":{"id":"m","model":"<synthetic>","content":[{"type":"text","text":"Set model to Sonnet"}]}})",
         "Set model to Sonnet"},
    };
    for (const Case& c : cases) {
        for (const bool fromFile : {false, true}) {
            const auto events = ChatProtocol::decode(c.line, fromFile);
            if (c.notice)
                EXPECT_EQ(only<ChatEvent::Notice>(events), (ChatEvent::Notice{"u1", *c.notice, date, std::nullopt})) << c.line;
            else
                EXPECT_TRUE(events.isEmpty()) << c.line;
        }
    }

    // The agent's notice to the model that a background task ended ends that
    // task; it is not the user's message.
    const QString notification = QStringLiteral(
        "<task-notification>\n<task-id>a1</task-id>\n<tool-use-id>toolu_bg</tool-use-id>\n<status>completed</status>\n"
        "<summary>Agent \"Read\" finished</summary>\n<result>The notes greet the world.</result>\n</task-notification>");
    // The task is known by its tool-use-id, the id of the call that started it, and not by its
    // task-id. The first check has an "origin" in the line and the second has none, so the tags in
    // the text must be enough.
    for (const bool fromFile : {false, true}) {
        EXPECT_EQ(only<ChatEvent::TaskEnded>(ChatProtocol::decode(user(notification, R"(,"origin":{"kind":"task-notification"})"), fromFile)),
                  (ChatEvent::TaskEnded{"toolu_bg", false, "The notes greet the world."}));
        // Changes a copy, since the second pass of the loop needs the notification as it was.
        QString failed = notification;
        // With the result gone, the summary takes its place as the text, and the status "failed"
        // sets the flag.
        failed.replace("completed", "failed").remove(QRegularExpression("<result>.*</result>"));
        EXPECT_EQ(only<ChatEvent::TaskEnded>(ChatProtocol::decode(user(failed), fromFile)),
                  (ChatEvent::TaskEnded{"toolu_bg", true, "Agent \"Read\" finished"}));
    }

    // A subagent's tool result carries its clean report beside the framed text.
    const auto results = only<ChatEvent::ToolResults>(stored(
        R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"ta","content":[{"type":"text","text":"[Subagent hand-back] framed"}]}]},"toolUseResult":{"agentId":"a1","content":[{"type":"text","text":"Clean."}]}})"));
    // The report is read from "toolUseResult", which lies outside the message. The result's own
    // text is kept beside it, not replaced.
    EXPECT_EQ(results.results.first().report, QStringLiteral("Clean."));
    EXPECT_EQ(results.results.first().text, QStringLiteral("[Subagent hand-back] framed"));
}

TEST(ChatProtocolContent, UserMessageOfASentTurn) {
    // The folder that paths are shortened against: "/p/a b.txt" is mentioned as "a b.txt", in
    // quotes because of the space.
    const QUrl folder = QUrl::fromLocalFile("/p");
    // These bytes are no real picture. The type expected below is "image/png" all the same, so it
    // does not come from looking at the data.
    const QByteArray png("png");
    const ChatMessage m = ChatProtocol::userMessage(
        "Fix", {ChatAttachment::file(QUrl::fromLocalFile("/p/a b.txt")), ChatAttachment::image(png)}, folder, "id1");
    // Mentions of files come before the text, with an empty line between. The picture's number is
    // its place among all attachments, so it is 1 here, after the file, whereas a stored message
    // counts only its pictures.
    EXPECT_EQ(m.blocks, (QList<ChatBlock>{ChatBlock::text("id1-text", "@\"a b.txt\"\n\nFix"),
                                          ChatBlock::image("id1-image-1", ChatImage{png, std::nullopt, "image/png"})}));
    EXPECT_EQ(m.role, ChatMessage::Role::user);
    EXPECT_FALSE(m.isStreaming);
    // Without text or files there is no text block, not even an empty one, and the picture is
    // attachment 0.
    const ChatMessage imageOnly = ChatProtocol::userMessage("", {ChatAttachment::image(png)}, folder, "id2");
    EXPECT_EQ(imageOnly.blocks.size(), 1);
    EXPECT_EQ(imageOnly.blocks[0].id(), QStringLiteral("id2-image-0"));
}

TEST(ChatProtocolContent, DisplayNames) {
    // The leading "claude" and a suffix in brackets are dropped, the next part is the name and the
    // short numbers right after it form the version: "claude-opus-4-1-20250805" gives "Opus" and
    // 4.1, without the long date. The first part that is not such a number ends the version, so in
    // "claude-3-5-haiku-20241022" the 3 is taken as the name, 5 as the version, and "haiku" is
    // never reached. Empty parts are skipped, and if no name is left the input is returned
    // unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"claude-opus-4-1-20250805", "Opus 4.1"}, {"claude-sonnet-4-5[1m]", "Sonnet 4.5"},
        {"opus", "Opus"},                         {"claude-3-5-haiku-20241022", "3 5"},
        {"claude", "claude"},                     {"[1m]", "[1m]"},
        {"claude-haiku-4-5-20251001", "Haiku 4.5"}, {"claude-fast-+1-x-2", "Fast +1"},
        {"claude--opus--4", "Opus 4"},
    };
    for (const auto& [model, name] : cases)
        EXPECT_EQ(ChatProtocol::displayName(model), QString::fromUtf8(name)) << model;
}
