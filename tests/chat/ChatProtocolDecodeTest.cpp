/*
 * Pins down how one line of the agent's JSON output turns into chat events. Each test hands lines
 * to live(), for the running stream, or to stored(), for session files, and compares the events
 * that come back in full or through only<T>(), which gives the event as a T. Two rules recur: a
 * line that lacks what its event needs gives an empty list instead of an error, and a single odd
 * value is dropped, replaced or clamped where the rest can still be used. Events carry optionals
 * so that a value not told stays apart from zero or empty text. The saturation test goes one step
 * further and applies events to a ChatTranscript.
 */
#include "ChatDecodeSupport.h"

#include "chat/engine/ChatCommands.h"

#include "chat/engine/ChatTranscript.h"

#include <QDateTime>

#include <limits>

using namespace kestro;
using namespace kestro::test;

// A known "type" is not enough: the fields its event is built on must be there too. A permission
// request without a request_id, or a request_id without a request, gives no event. The last line
// has a task_id but no tool_use_id, which is too little for a start, although progress and end
// lines make do with the task's id alone.
TEST(ChatProtocolDecode, UnknownOrMalformedLinesYieldNothing) {
    for (const char* line : {R"({})", R"({"type":"banana"})", R"({"type":5})", R"([1,2])", R"(not json)",
                             R"({"type":"system"})", R"({"type":"system","subtype":"unknown"})",
                             R"({"type":"assistant"})", R"({"type":"stream_event"})",
                             R"({"type":"control_request","request":{"subtype":"can_use_tool"}})",
                             R"({"type":"control_request","request_id":"r"})", R"({"type":"control_response"})",
                             R"({"type":"rate_limit_event"})", R"({"type":"user"})",
                             R"({"type":"system","subtype":"task_started","task_id":"t"})"})
        EXPECT_TRUE(live(line).isEmpty()) << line;
}

TEST(ChatProtocolDecode, SystemLines) {
    EXPECT_EQ(only<ChatEvent::Initialized>(live(
                  R"({"type":"system","subtype":"init","claude_code_version":"2.1.0","model":"claude-opus-4-1","permissionMode":"default","cwd":"/w","session_id":"s"})")),
              (ChatEvent::Initialized{"2.1.0", "claude-opus-4-1", "default", "/w"}));
    // A value of the wrong type counts as absent: the number 7 leaves the model at its default,
    // and the event still comes.
    EXPECT_EQ(only<ChatEvent::Initialized>(live(R"({"type":"system","subtype":"init","model":7})")),
              (ChatEvent::Initialized{}));
    EXPECT_EQ(only<ChatEvent::PermissionModeChanged>(
                  live(R"({"type":"system","subtype":"status","permissionMode":"plan"})")).mode,
              QStringLiteral("plan"));
    // A status line is told only for its permission mode; one that carries just a status gives no
    // event.
    EXPECT_TRUE(live(R"({"type":"system","subtype":"status","status":"compacting"})").isEmpty());
    // A compaction shows where it happened; the summary it wrote for the
    // model is nobody's message, live or in a session file.
    const auto compacted = only<ChatEvent::Notice>(live(
        R"({"type":"system","subtype":"compact_boundary","uuid":"c1","compact_metadata":{"trigger":"auto","pre_tokens":155000}})"));
    EXPECT_EQ(compacted.id, QStringLiteral("c1"));
    // The live line has no "content", so these words come from the decoder. The stored line below
    // brings its own text and spells its metadata key differently; both must end in the same
    // notice.
    EXPECT_EQ(compacted.text, QStringLiteral("Conversation compacted"));
    EXPECT_EQ(only<ChatEvent::Notice>(stored(
                  R"({"type":"system","subtype":"compact_boundary","content":"Conversation compacted","compactMetadata":{"trigger":"manual"}})")).text,
              QStringLiteral("Conversation compacted"));
    const std::string summary =
        R"({"type":"user","isCompactSummary":true,"isVisibleInTranscriptOnly":true,"message":{"role":"user","content":"This session is being continued from a previous conversation."}})";
    EXPECT_TRUE(live(summary).isEmpty());
    EXPECT_TRUE(stored(summary).isEmpty());
    EXPECT_EQ(only<ChatEvent::RemoteControl>(live(R"({"type":"system","subtype":"bridge_state","state":"failed","detail":"no"})")),
              (ChatEvent::RemoteControl{"failed", "no"}));
    const auto commands = only<ChatEvent::Commands>(live(
        R"({"type":"system","subtype":"commands_changed","commands":[{"name":"review","description":"Review a PR"}]})"));
    // The reported commands are merged into the fallback list instead of replacing it, so one new
    // name makes it longer by exactly one.
    ASSERT_EQ(commands.commands.size(), ChatCommands::fallback().size() + 1);
    // A fixed index: the reported command follows the first twelve rows, so adding or removing a
    // row ahead of it moves it. The control response test finds the same command through
    // natives().size() instead.
    EXPECT_EQ(commands.commands[12].name, QStringLiteral("review"));
    // One entry that is not an object spoils the whole list, and no event is given. This is
    // stricter than for message content, where an odd element only loses itself.
    EXPECT_TRUE(live(R"({"type":"system","subtype":"commands_changed","commands":[{"name":"a"},3]})").isEmpty());

    EXPECT_EQ(only<ChatEvent::TaskStarted>(live(
                  R"({"type":"system","subtype":"task_started","tool_use_id":"tu","task_id":"t1","description":"Find","subagent_type":"Explore","is_backgrounded":true})")),
              (ChatEvent::TaskStarted{"tu", "t1", "Find", "Explore", true}));
    EXPECT_EQ(only<ChatEvent::TaskProgress>(live(
                  R"({"type":"system","subtype":"task_progress","tool_use_id":"tu","description":"Reading","usage":{"tool_uses":3,"total_tokens":1200}})")),
              (ChatEvent::TaskProgress{"tu", "Reading", 3, 1200}));
    // Fields left out arrive as nullopt, not as empty text or 0, so a progress line without usage
    // cannot be mistaken for one that reports no tool uses and no tokens.
    EXPECT_EQ(only<ChatEvent::TaskProgress>(live(R"({"type":"system","subtype":"task_progress","tool_use_id":"tu"})")),
              (ChatEvent::TaskProgress{"tu", std::nullopt, std::nullopt, std::nullopt}));
    // The status is a piece of JSON with its own leading comma, so that the empty string leaves a
    // valid line with no status at all. That case counts as a good end, while "failed" and
    // "stopped" both count as failure.
    struct Ending {
        const char* status;
        bool failed;
    };
    for (const Ending& e : {Ending{R"(,"status":"completed")", false}, Ending{R"(,"status":"success")", false},
                            Ending{R"(,"status":"done")", false}, Ending{"", false},
                            Ending{R"(,"status":"failed")", true}, Ending{R"(,"status":"stopped")", true}}) {
        const auto ended = only<ChatEvent::TaskEnded>(live(
            std::string(R"({"type":"system","subtype":"task_notification","tool_use_id":"tu","summary":"S")") + e.status + "}"));
        EXPECT_EQ(ended, (ChatEvent::TaskEnded{"tu", e.failed, "S"})) << e.status;
    }
}

// A task's lines name it by its call or, lacking one, by the task's own id;
// "task_updated" lines always do the latter, with a patch of what changed.
TEST(ChatProtocolDecode, TaskLinesByTaskID) {
    using E = ChatEvent;
    // The patch is spliced in as raw JSON and need not be an object, which lets a case below pass
    // a bare string and expect nothing.
    auto updated = [](const std::string& patch) {
        return R"({"type":"system","subtype":"task_updated","task_id":"t1","patch":)" + patch + "}";
    };
    // TaskUpdated is filled by position: task id, failed, description, error, backgrounded. The
    // failed flag has three states: false for a good end, true for a bad one, nullopt when the
    // patch tells of no end. In the progress and end events the task's id is the last member and
    // is set only when the line names no call; with both ids given, "tu" is used and the task's id
    // stays unset.
    const struct {
        std::string line;
        // The whole list is compared, so {} demands that the line gives no event at all, not
        // merely none of some kind.
        QList<ChatEvent> events;
    } cases[] = {
        {updated(R"({"status":"completed","end_time":1797173099172})"), {E::TaskUpdated{"t1", false}}},
        {updated(R"({"status":"failed","error":"exit 2"})"), {E::TaskUpdated{"t1", true, std::nullopt, "exit 2"}}},
        {updated(R"({"status":"killed"})"), {E::TaskUpdated{"t1", true}}},
        {updated(R"({"status":"stopped"})"), {E::TaskUpdated{"t1", true}}},
        // Still under way, as shown: nothing to tell.
        {updated(R"({"status":"running"})"), {}},
        {updated(R"({"status":"pending"})"), {}},
        {updated(R"({"status":"paused","total_paused_ms":5})"), {}},
        {updated(R"({"end_time":1})"), {}},
        // A state not known here is left out; the rest of the patch counts.
        {updated(R"({"status":"exploded"})"), {}},
        {updated(R"({"status":"exploded","is_backgrounded":true})"),
         {E::TaskUpdated{"t1", std::nullopt, std::nullopt, std::nullopt, true}}},
        {updated(R"({"is_backgrounded":true})"), {E::TaskUpdated{"t1", std::nullopt, std::nullopt, std::nullopt, true}}},
        {updated(R"({"description":"Reading more"})"), {E::TaskUpdated{"t1", std::nullopt, "Reading more"}}},
        {updated(R"({"status":7,"description":5})"), {}},
        {updated(R"("completed")"), {}},
        {R"({"type":"system","subtype":"task_updated","patch":{"status":"completed"}})", {}},
        {R"({"type":"system","subtype":"task_updated","task_id":"t1"})", {}},
        // Progress and an end by the task's id alone, and by the call when named.
        {R"({"type":"system","subtype":"task_progress","task_id":"t1","description":"Reading","usage":{"tool_uses":1,"total_tokens":10}})",
         {E::TaskProgress{"", "Reading", 1, 10, "t1"}}},
        {R"({"type":"system","subtype":"task_notification","task_id":"t1","status":"stopped","summary":"S"})",
         {E::TaskEnded{"", true, "S", "t1"}}},
        {R"({"type":"system","subtype":"task_notification","task_id":"t1","tool_use_id":"tu","summary":"S"})",
         {E::TaskEnded{"tu", false, "S"}}},
        {R"({"type":"system","subtype":"task_notification","summary":"S"})", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(live(c.line), c.events) << c.line;
}

TEST(ChatProtocolDecode, StreamEvents) {
    // Wraps an inner event in its outer line, so the cases below show only the part that differs.
    auto stream = [](const std::string& event) {
        return live(R"({"type":"stream_event","event":)" + event + "}");
    };
    EXPECT_EQ(only<ChatEvent::StreamStart>(stream(R"({"type":"message_start","message":{"id":"msg_1"}})")).messageID,
              QStringLiteral("msg_1"));
    // An id given as a number is taken as its text instead of being treated as missing, which
    // would have ended the stream as in the next case.
    EXPECT_EQ(only<ChatEvent::StreamStart>(stream(R"({"type":"message_start","message":{"id":12}})")).messageID,
              QStringLiteral("12"));
    // A reply without an id ends the stream before it.
    EXPECT_TRUE(only<ChatEvent::StreamStop>(stream(R"({"type":"message_start","message":{}})")) == ChatEvent::StreamStop{});
    // A block starts out empty and without an id. The index is what ties it to its deltas, which
    // carry the same number and the text to add.
    EXPECT_EQ(only<ChatEvent::StreamBlock>(stream(R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})")),
              (ChatEvent::StreamBlock{0, ChatBlock::text("", "")}));
    EXPECT_EQ(only<ChatEvent::StreamBlock>(stream(R"({"type":"content_block_start","index":1,"content_block":{"type":"thinking"}})")),
              (ChatEvent::StreamBlock{1, ChatBlock::thinking("", "")}));
    // The started tool call has no name in its line, so "Tool" stands in for it. Everything
    // besides id and name stays at its default, as the input is still an empty object here and
    // arrives later in pieces.
    ChatToolCall call;
    call.id = "toolu_1";
    call.name = "Tool";
    EXPECT_EQ(only<ChatEvent::StreamBlock>(stream(R"({"type":"content_block_start","index":2,"content_block":{"type":"tool_use","id":"toolu_1","input":{}}})")),
              (ChatEvent::StreamBlock{2, ChatBlock::tool(call)}));
    // A tool block needs its id and a block of any kind needs its index; without them there is no
    // event.
    EXPECT_TRUE(stream(R"({"type":"content_block_start","index":2,"content_block":{"type":"tool_use"}})").isEmpty());
    EXPECT_TRUE(stream(R"({"type":"content_block_start","content_block":{"type":"text"}})").isEmpty());
    // A kind that is not shown gives no event here, whereas a full assistant line keeps an empty
    // block for it. The stream can skip it because each block event carries its own index, so
    // those after it do not shift.
    EXPECT_TRUE(stream(R"({"type":"content_block_start","index":0,"content_block":{"type":"web_search_tool_result"}})").isEmpty());

    EXPECT_EQ(only<ChatEvent::StreamDelta>(stream(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hi"}})")),
              (ChatEvent::StreamDelta{0, "Hi"}));
    // This delta and the next have no "type": the field that is present decides what the text is.
    EXPECT_EQ(only<ChatEvent::StreamDelta>(stream(R"({"type":"content_block_delta","index":1,"delta":{"thinking":"hm"}})")).text,
              QStringLiteral("hm"));
    // The piece of tool input is not valid JSON by itself, so it is passed on as plain text and
    // must not be parsed at this point.
    EXPECT_EQ(only<ChatEvent::StreamDelta>(stream(R"({"type":"content_block_delta","index":2,"delta":{"partial_json":"{\"a"}})")).text,
              QStringLiteral("{\"a"));
    // An empty "text" wins over the others and yields nothing.
    EXPECT_TRUE(stream(R"({"type":"content_block_delta","index":0,"delta":{"text":"","thinking":"x"}})").isEmpty());
    // None of the text fields is present, so there is nothing to add. The end of a single block is
    // not reported either; only message_stop gives an event.
    EXPECT_TRUE(stream(R"({"type":"content_block_delta","index":0,"delta":{"type":"signature_delta","signature":"x"}})").isEmpty());
    EXPECT_TRUE(stream(R"({"type":"content_block_stop","index":0})").isEmpty());
    EXPECT_TRUE(only<ChatEvent::StreamStop>(stream(R"({"type":"message_stop"})")) == ChatEvent::StreamStop{});
    // A subagent's partial output is not shown.
    EXPECT_TRUE(live(R"({"type":"stream_event","parent_tool_use_id":"tu","event":{"type":"message_stop"}})").isEmpty());
}

TEST(ChatProtocolDecode, AssistantLines) {
    // Covers in one line what an assistant message can bring: a parent call, a time with
    // milliseconds, three blocks with one of an unknown kind, and usage with all four counts.
    const std::string line =
        R"({"type":"assistant","timestamp":"2025-01-02T03:04:05.678Z","parent_tool_use_id":"tu","message":{"id":"m","content":[{"type":"text","text":"a"},{"type":"mystery"},{"type":"thinking","thinking":"t"}],"usage":{"input_tokens":10,"output_tokens":99,"cache_creation_input_tokens":5,"cache_read_input_tokens":1}}})";
    const auto a = only<ChatEvent::Assistant>(live(line));
    EXPECT_EQ(a.messageID, QStringLiteral("m"));
    // A block of a kind not shown keeps its place, empty.
    EXPECT_EQ(a.blocks, (QList<ChatBlock>{ChatBlock::text("m-0", "a"), ChatBlock::text("m-1", ""),
                                          ChatBlock::thinking("m-2", "t")}));
    // The context is the input side only: 10 fresh + 5 written to the cache + 1 read from it = 16.
    // The 99 output tokens are left out, and so a usage with nothing but output tokens gives no
    // context size further down.
    EXPECT_EQ(a.contextTokens, 16);
    // The milliseconds must survive, so the expected date is parsed with them too.
    EXPECT_EQ(a.date, QDateTime::fromString("2025-01-02T03:04:05.678Z", Qt::ISODateWithMs));
    EXPECT_EQ(a.parent, QStringLiteral("tu"));

    EXPECT_FALSE(only<ChatEvent::Assistant>(live(R"({"type":"assistant","message":{"id":"m","usage":{"output_tokens":5}}})")).contextTokens);
    // Content of an odd shape costs no more than its odd part.
    const struct {
        const char* line;
        // Text and thinking blocks get their ids from the message id and their position, as in
        // "m-3" for the fourth element. That is why null, "loose" and 7 leave empty text blocks
        // behind: dropping them would renumber what follows. A tool block is built from the call's
        // own id instead. Content that is a plain string becomes one block, and content that is a
        // single object becomes none, yet the message event still comes.
        QList<ChatBlock> blocks;
    } shapes[] = {
        {R"({"type":"assistant","message":{"id":"m","content":"plain"}})", {ChatBlock::text("m-0", "plain")}},
        {R"({"type":"assistant","message":{"id":"m","content":[{"type":"text","text":"kept"},null,"loose",{"type":"text","text":"too"}]}})",
         {ChatBlock::text("m-0", "kept"), ChatBlock::text("m-1", ""), ChatBlock::text("m-2", ""), ChatBlock::text("m-3", "too")}},
        {R"({"type":"assistant","message":{"id":"m","content":[7,{"type":"tool_use","id":"t","name":"Bash","input":{"command":"ls"}}]}})",
         {ChatBlock::text("m-0", ""), ChatBlock::tool(ChatProtocol::toolCall("t", "Bash", *Json(R"({"command":"ls"})")))}},
        {R"({"type":"assistant","message":{"id":"m","content":{"type":"text","text":"an object"}}})", {}},
    };
    for (const auto& shape : shapes)
        EXPECT_EQ(only<ChatEvent::Assistant>(live(shape.line)).blocks, shape.blocks) << shape.line;
    // Session files leave out side chains; the live stream does not.
    const std::string side = R"({"type":"assistant","isSidechain":true,"message":{"id":"m","content":[]}})";
    EXPECT_TRUE(stored(side).isEmpty());
    EXPECT_EQ(live(side).size(), 1);
}

TEST(ChatProtocolDecode, Timestamps) {
    // The stamp is inserted as raw JSON, so callers include the quotes themselves and can also
    // pass a bare number.
    auto dateOf = [](const char* stamp) {
        return only<ChatEvent::Assistant>(live(std::string(R"({"type":"assistant","message":{"id":"m"},"timestamp":)") + stamp + "}")).date;
    };
    EXPECT_EQ(dateOf(R"("2025-01-02T03:04:05Z")"), QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC));
    // Offsets are converted to UTC: 03:04:05.5 at +01:00 is 02:04:05.500. The single fraction
    // digit means half a second, hence 500 milliseconds.
    EXPECT_EQ(dateOf(R"("2025-01-02T03:04:05.5+01:00")"), QDateTime(QDate(2025, 1, 2), QTime(2, 4, 5, 500), Qt::UTC));
    // Words, a number, a thirteenth month and a time without a zone are all refused. The message
    // is then dated with the current time, so it still has a usable date.
    for (const char* bad : {R"("yesterday")", R"(12)", R"("2025-13-02T03:04:05Z")", R"("2025-01-02T03:04:05")"}) {
        // The clock is read before decoding and again after it, and the date must fall between the
        // two, with a second to spare at the lower end since the exact moment is not known.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const QDateTime date = dateOf(bad);
        EXPECT_GE(date, before.addSecs(-1)) << bad;
        EXPECT_LE(date, QDateTime::currentDateTimeUtc()) << bad;
    }
}

TEST(ChatProtocolDecode, ControlRequests) {
    // The tool's input is carried as compact JSON text, not as parsed values, and the members
    // compared are the request id, that text and the tool's name.
    EXPECT_EQ(only<ChatEvent::Permission>(live(
                  R"({"type":"control_request","request_id":"r1","request":{"subtype":"can_use_tool","tool_name":"Bash","input":{"command":"ls -la"}}})")),
              (ChatEvent::Permission{"r1", R"({"command":"ls -la"})", "Bash"}));
    EXPECT_EQ(only<ChatEvent::Permission>(live(R"({"type":"control_request","request_id":"r2","request":{"subtype":"can_use_tool"}})")),
              (ChatEvent::Permission{"r2", "{}", "Tool"}));
    // A subagent's request names it.
    EXPECT_EQ(only<ChatEvent::Permission>(live(R"({"type":"control_request","request_id":"r5","request":{"subtype":"can_use_tool","tool_name":"Bash","agent_id":"a7"}})")).agentID,
              QStringLiteral("a7"));
    // A request that has an id but asks for something other than can_use_tool is reported and not
    // dropped, and it carries the id so that a reply can name it. The last of the three has a tool
    // name but no subtype, and the name alone does not make it a permission request.
    for (const char* request : {R"({})", R"({"subtype":"hook_callback"})", R"({"tool_name":"Bash"})"})
        EXPECT_EQ(only<ChatEvent::UnsupportedRequest>(live(std::string(R"({"type":"control_request","request_id":"r3","request":)") + request + "}")).requestID,
                  QStringLiteral("r3"))
            << request;

    // The tool name AskUserQuestion turns what would be a permission request into a question.
    const auto q = only<ChatEvent::Question>(live(
        R"({"type":"control_request","request_id":"r4","request":{"subtype":"can_use_tool","tool_name":"AskUserQuestion","tool_use_id":"tu9","input":{"questions":[{"header":"Lang","question":"Which?","multiSelect":true,"options":[{"label":"C++","description":"fast"},{"label":"Go"}]},{"question":"Sure?"}]}}})"));
    EXPECT_EQ(q.requestID, QStringLiteral("r4"));
    // The second question gives only its text: the header is nullopt, the options are empty and
    // multiSelect is false. "Go" has no description and gets nullopt as well. The request id and
    // the tool call's id are both kept in the question.
    EXPECT_EQ(q.question,
              (ChatQuestion{"r4",
                            {{"Lang", "Which?", {{"C++", "fast"}, {"Go", std::nullopt}}, true},
                             {std::nullopt, "Sure?", {}, false}},
                            "tu9"}));
    // The input is kept as JSON text beside the parsed question.
    EXPECT_TRUE(q.input.startsWith(R"({"questions":[)"));
}

TEST(ChatProtocolDecode, ControlResponses) {
    const auto events = live(
        R"({"type":"control_response","response":{"subtype":"success","request_id":"initialize-1","response":{"commands":[{"name":"review"}],"models":[{"value":"default","resolvedModel":"claude-opus-4-1","displayName":"Default"},{"value":"opus","resolvedModel":"claude-opus-4-1","displayName":"Opus"},{"value":"opus2","resolvedModel":"claude-opus-4-1","displayName":"Second"},{"value":"haiku","displayName":"Haiku"}],"claude_code_version":"2.1.0","current_permission_mode":"default","account":{"subscriptionType":"max"}}}})");
    // One response can give several events, and their order is fixed: model names, then
    // capabilities, then the response itself. The checks below index into the list and depend on
    // it.
    ASSERT_EQ(events.size(), 3);
    // Three entries resolve to the same model. The "default" entry is passed over in favour of a
    // real name, and of the other two the first wins, so "Opus" stays and "Second" is ignored.
    // Haiku has no resolvedModel and thus no key to be filed under. The capabilities still list
    // all four.
    EXPECT_EQ(events[0].as<ChatEvent::ModelNames>()->names, (QMap<QString, QString>{{"claude-opus-4-1", "Opus"}}));
    const ChatCapabilities& c = events[1].as<ChatEvent::Capabilities>()->capabilities;
    EXPECT_EQ(c.version, QStringLiteral("2.1.0"));
    EXPECT_EQ(c.plan, QStringLiteral("max"));
    EXPECT_EQ(c.models.size(), 4);
    // The catalog's rows are read from the payload when asked, also from a
    // payload written again because the line was not compact.
    ASSERT_EQ(c.commands.rows().size(), ChatCommands::fallback().size() + 1);
    EXPECT_EQ(c.commands.rows()[ChatCommands::natives().size()].name, QStringLiteral("review"));
    const auto spaced = live(R"({"type":"control_response","response":{"request_id":"i","response":{"commands": [{"name": "review"}]}}})");
    // Without "models" there is no model names event, so the capabilities move up to the first
    // place.
    ASSERT_EQ(spaced.size(), 2);
    EXPECT_EQ(spaced[0].as<ChatEvent::Capabilities>()->capabilities.commands, c.commands.rows());
    const auto* response = events[2].as<ChatEvent::ControlResponse>();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->requestID, QStringLiteral("initialize-1"));
    EXPECT_TRUE(response->payload && response->payload->startsWith("{\"commands\":"));
    EXPECT_FALSE(response->error);

    // The payload is handed on compact: as it stands in a compact line, written
    // again from the values otherwise (white space, escaped keys).
    const std::pair<const char*, QByteArray> payloads[] = {
        {R"({"type":"control_response","response":{"request_id":"p","response":{"a":[1,{"b":"x\"}"}],"c":null}}})",
         R"({"a":[1,{"b":"x\"}"}],"c":null})"},
        {R"({"type":"control_response","response":{"request_id":"p","response":{"a": [1, 2.5e3]}}})", R"({"a":[1,2500.0]})"},
        {R"({"type":"control_response", "response":{"response":{"n":1},"request_id":"p"}})", R"({"n":1})"},
        {R"({"type":"control_response","response":{"request_id":"p","\u0072esponse":{"k":"\u00e9"}}})", R"({"k":"é"})"},
    };
    // None of these payloads has commands or models, so the response is the only event of its
    // line.
    for (const auto& [line, payload] : payloads)
        EXPECT_EQ(only<ChatEvent::ControlResponse>(live(line)).payload, std::optional<QByteArray>(payload)) << line;

    // "commands": null still makes capabilities; an empty "models" still makes model names.
    const auto nullCommands = live(R"({"type":"control_response","response":{"request_id":"x","response":{"commands":null,"models":[]}}})");
    ASSERT_EQ(nullCommands.size(), 3);
    EXPECT_TRUE(nullCommands[0].as<ChatEvent::ModelNames>()->names.isEmpty());
    EXPECT_EQ(nullCommands[1].as<ChatEvent::Capabilities>()->capabilities.commands, ChatCommands::fallback());

    // An empty error text is replaced by a general sentence, so a failed request still has
    // something to show. A missing request id becomes an empty one and does not cost the event,
    // and a response with neither payload nor error leaves both unset.
    EXPECT_EQ(only<ChatEvent::ControlResponse>(live(R"({"type":"control_response","response":{"subtype":"error","request_id":"r","error":""}})")),
              (ChatEvent::ControlResponse{"r", std::nullopt, "Claude couldn't do that"}));
    EXPECT_EQ(only<ChatEvent::ControlResponse>(live(R"({"type":"control_response","response":{"subtype":"error","error":"Bad model"}})")),
              (ChatEvent::ControlResponse{"", std::nullopt, "Bad model"}));
    EXPECT_EQ(only<ChatEvent::ControlResponse>(live(R"({"type":"control_response","response":{}})")),
              (ChatEvent::ControlResponse{"", std::nullopt, std::nullopt}));
}

TEST(ChatProtocolDecode, ResultLines) {
    struct Case {
        // The row whose text contains (3) followed by a quote needs a raw string delimiter of its
        // own, since that pair of characters would end a plain one.
        const char* line;
        std::optional<QString> error;
    };
    // Whether the turn failed is settled first: a successful one ignores its "errors", while an
    // error_ subtype counts as failure even without is_error. The reason then normally comes from
    // "errors", joined by newlines with non-strings written as JSON. If nothing usable is left
    // there, "result" or words for the subtype serve, and "Claude stopped" is the last resort.
    // With terminal_reason "api_error" the "result" goes ahead of "errors".
    const Case cases[] = {
        {R"({"type":"result","subtype":"success","is_error":false,"errors":["x"]})", std::nullopt},
        // A kind of failure without a reason is named in words; one not known here as it is.
        {R"({"type":"result","subtype":"error_max_turns"})", "Claude reached its limit of turns."},
        {R"({"type":"result","subtype":"error_max_budget_usd","is_error":true,"errors":[]})", "Claude reached its spending limit."},
        {R"({"type":"result","subtype":"error_new_kind"})", "error_new_kind"},
        {R"x({"type":"result","subtype":"error_max_turns","errors":["Reached maximum number of turns (3)"]})x", "Reached maximum number of turns (3)"},
        // The agent's diagnostic notes are not a reason for the user.
        {R"({"type":"result","subtype":"error_during_execution","is_error":true,"errors":["[ede_diagnostic] result_type=user last_content_type=n/a stop_reason=tool_use"]})",
         "Claude stopped before it finished."},
        {R"({"type":"result","is_error":true})", "Claude stopped"},
        {R"({"type":"result","is_error":true,"result":"","errors":["one",{"code":2}],"subtype":"success"})", "one\n{\"code\":2}"},
        {R"({"type":"result","is_error":true,"result":"API Error: 500"})", "API Error: 500"},
        // A turn that completed and failed (a tool refused by the mode) names why in "errors";
        // an API error's own text is its "result".
        {R"({"type":"result","subtype":"success","is_error":true,"terminal_reason":"completed","result":"I will write it.","errors":["Plan mode refused Write"]})",
         "Plan mode refused Write"},
        {R"({"type":"result","subtype":"success","is_error":true,"result":"Last reply","errors":[""]})", "Last reply"},
        {R"({"type":"result","subtype":"success","is_error":true,"terminal_reason":"api_error","result":"API Error: 529 Overloaded","errors":["retry 1","retry 2"]})",
         "API Error: 529 Overloaded"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(only<ChatEvent::Result>(live(c.line)).error, c.error) << c.line;

    const auto r = only<ChatEvent::Result>(live(
        R"({"type":"result","subtype":"success","total_cost_usd":0.25,"queued_turn_count":2,"usage":{"input_tokens":3,"output_tokens":4,"cache_creation_input_tokens":5,"cache_read_input_tokens":6},"modelUsage":{"claude-opus-4-1":{"contextWindow":200000},"claude-haiku":{"costUSD":1},"odd":{"contextWindow":1.5}}})"));
    // Here all four counts are added, output included: 3 + 4 + 5 + 6 = 18. Only a model with a
    // whole-number contextWindow gets an entry, so the one without it and the one with 1.5 are
    // left out.
    EXPECT_EQ(r, (ChatEvent::Result{std::nullopt, 0.25, 18, {{"claude-opus-4-1", 200000}}, 2}));
    // An empty usage is still a usage and sums to 0. A line without one, as in the next check,
    // leaves the count at its default.
    EXPECT_EQ(only<ChatEvent::Result>(live(R"({"type":"result","usage":{}})")).tokens, 0);
    EXPECT_EQ(only<ChatEvent::Result>(live(R"({"type":"result"})")), (ChatEvent::Result{}));
}

// Values out of range are brought into it instead of failing the parse: a cost of 1e400 comes out
// as the largest finite double, not as infinity.
TEST(ChatProtocolDecode, AnOddTokenDoesNotCostItsLine) {
    // Each line still gives its event; the odd value reads as near as it can.
    struct Case {
        std::string line;
        QString text;
    };
    // Arrays nested 1500 deep, placed in a tool's input after the text block, to show that extreme
    // depth in one block does not lose the one before it.
    const std::string deep = std::string(1500, '[') + std::string(1500, ']');
    const Case cases[] = {
        {R"({"type":"assistant","message":{"id":"m","content":[{"type":"text","text":"big"}],"usage":{"input_tokens":100000000000000000000}}})", "big"},
        {R"({"type":"assistant","message":{"id":"m","content":[{"type":"text","text":"huge"}],"usage":{"x":1e400,"y":-1e400,"z":1e-400}}})", "huge"},
        {R"({"type":"assistant","message":{"id":"m","content":[{"type":"text","text":"a\ud800b"}]}})", "a\uFFFDb"},
        {R"({"type":"assistant","message":{"id":"m","content":[{"type":"text","text":"c\udc00\ud83d\ude00"}]}})", "c\uFFFD\U0001F600"},
        {"{\"type\":\"assistant\",\"message\":{\"id\":\"m\",\"content\":[{\"type\":\"text\",\"text\":\"x\xff\xfey\"}]}}", "x\uFFFD\uFFFDy"},
        {"{\"type\":\"assistant\",\"message\":{\"id\":\"m\",\"content\":[{\"type\":\"text\",\"text\":\"tab\there\"}]}}", "tab\there"},
        {R"({"type":"assistant","message":{"id":"m","content":[{"type":"text","text":"deep"},{"type":"tool_use","id":"t","name":"X","input":{"v":)" + deep + "}}]}}", "deep"},
    };
    for (const Case& c : cases) {
        const auto message = only<ChatEvent::Assistant>(live(c.line));
        // Stops before first() is called on an empty list. The message shows only the start of the
        // line, because the nested case is over 3000 characters long.
        ASSERT_FALSE(message.blocks.isEmpty()) << c.line.substr(0, 120);
        EXPECT_EQ(message.blocks.first(), ChatBlock::text("m-0", c.text)) << c.line.substr(0, 120);
    }
    // The big integer became a double and still counts; the stream never stops for it.
    EXPECT_EQ(only<ChatEvent::Result>(live(R"({"type":"result","total_cost_usd":1e400,"queued_turn_count":18446744073709551616})")).costUSD,
              std::numeric_limits<double>::max());
    // What no repair can read is still nothing.
    EXPECT_TRUE(live(R"({"type":"assistant","message":{"id":"m")").isEmpty());
}

// Counts come from outside and may be as large as the type allows. Adding them plainly would
// overflow a signed integer, which is undefined in C++, so sums stop at the maximum instead.
TEST(ChatProtocolDecode, TokenSumsSaturate) {
    const std::string max = std::to_string(std::numeric_limits<qint64>::max());
    EXPECT_EQ(only<ChatEvent::Result>(live(R"({"type":"result","usage":{"input_tokens":)" + max + R"(,"output_tokens":)" + max + "}}")).tokens,
              std::numeric_limits<qint64>::max());
    EXPECT_EQ(only<ChatEvent::Assistant>(live(R"({"type":"assistant","message":{"id":"m","usage":{"input_tokens":)" + max +
                                               R"(,"cache_read_input_tokens":)" + max + "}}}")).contextTokens,
              std::numeric_limits<qint64>::max());
    // The transcript adds up tokens over results and needs the same limit: the maximum plus 5
    // stays the maximum. A total that was replaced and not added to would show 5 here.
    ChatTranscript t;
    t.apply(ChatEvent::Result{std::nullopt, std::nullopt, std::numeric_limits<qint64>::max(), {}, 0});
    t.apply(ChatEvent::Result{std::nullopt, std::nullopt, 5, {}, 0});
    EXPECT_EQ(t.status.totalTokens, std::numeric_limits<qint64>::max());
}

TEST(ChatProtocolDecode, RateLimits) {
    // The info object is passed on as JSON text with the white space removed and the keys in their
    // original order.
    EXPECT_EQ(only<ChatEvent::RateLimits>(live(R"({"type":"rate_limit_event","rate_limit_info":{"status": "allowed", "resetsAt": 17}})")).json,
              QByteArray(R"({"status":"allowed","resetsAt":17})"));
    // Values are copied back as compact JSON that reads as they did.
    const std::string value =
        R"({"a long text with \"quotes\" and \\ in it":"tab\there\nnew line \u0001 \u00e9 \ud83d\ude00 end of a long string",)"
        R"( "n": [ -3, 18446744073709551615, 0.25, 1e300, 2.0, true, false, null, [], {} ] })";
    // Escaped letters and the surrogate pair come out as UTF-8 bytes, while quotes, backslashes
    // and control characters stay escaped. Numbers keep their kind: 18446744073709551615, the
    // largest unsigned 64-bit value, is not rounded to a double, and 2.0 does not shrink to 2,
    // though 1e300 is spelled 1e+300. The expected bytes stand in an ordinary literal between the
    // raw ones because hex escapes have no effect in a raw string.
    EXPECT_EQ(only<ChatEvent::RateLimits>(live(R"({"type":"rate_limit_event","rate_limit_info":)" + value + "}")).json,
              QByteArray(R"({"a long text with \"quotes\" and \\ in it":"tab\there\nnew line \u0001 )") +
                  "\xC3\xA9 \xF0\x9F\x98\x80" + R"( end of a long string","n":[-3,18446744073709551615,0.25,1e+300,2.0,true,false,null,[],{}]})");
}
