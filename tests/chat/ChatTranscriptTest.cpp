/*
 * Feeds events into a ChatTranscript, as a running session or a stored one would deliver them, and
 * checks the messages, subagents and status that result. A reply can arrive twice, as stream
 * blocks with deltas and as finished lines, and the two forms have to meet in one message whose
 * block ids follow their place. Results and task events then find their call by id, in the chat or
 * in a subagent's own transcript, and must reach the finished blocks as well as the shown ones,
 * because a message is rebuilt from the former. The order of events within a test is therefore
 * part of what it checks. The last tests start from JSON lines instead, so that decoding is
 * covered too.
 */
#include "chat/engine/ChatTranscript.h"

#include "ChatDecodeSupport.h"

using namespace kestro;
using namespace kestro::test;

namespace {

using E = ChatEvent;

// Status and result are left at their defaults. Later checks rely on such a call counting as
// running until a result, a task's end or a stop reaches it.
ChatBlock toolBlock(const QString& id, const QString& name = "Bash", const QString& input = "{}") {
    ChatToolCall call;
    call.id = id;
    call.name = name;
    call.inputJSON = input;
    return ChatBlock::tool(call);
}

// Stands for one finished line of a reply; several lines with the same id belong to one message.
// The parent is the id of the agent call whose subagent wrote the line, and without it the line
// belongs to the chat itself.
E::Assistant assistant(const QString& id, QList<ChatBlock> blocks, std::optional<QString> parent = std::nullopt) {
    return E::Assistant{id, std::move(blocks), std::nullopt, QDateTime::currentDateTimeUtc(), std::move(parent)};
}

// The entries in the list give the call's id, its text, a value left empty here, whether it failed
// and whether it went on in the background. A sixth value, where given, is a subagent's own
// report. The parent works as for a finished line.
E::ToolResults results(QList<ChatToolResult> list, std::optional<QString> parent = std::nullopt) {
    return E::ToolResults{std::move(list), std::move(parent)};
}

// Events are applied one after the other; a delta before its stream's start would be dropped.
void applyAll(ChatTranscript& t, const QList<ChatEvent>& events) {
    for (const ChatEvent& e : events)
        t.apply(e);
}

// The block at i must be a tool call, since the pointer is followed without a check. The reference
// points into the message, so it should be read before another event changes that message.
const ChatToolCall& callOf(const ChatMessage& m, qsizetype i) { return *m.blocks.at(i).toolCall(); }

} // namespace

TEST(ChatTranscript, StreamingThenFinishing) {
    ChatTranscript t;
    // The block arrives without an id of its own and is later found as M-0, made from the
    // message's id and the block's index.
    applyAll(t, {E::StreamStart{"M"}, E::StreamBlock{0, ChatBlock::text("", "")}});
    ASSERT_EQ(t.messages.size(), 1);
    EXPECT_TRUE(t.messages[0].blocks.isEmpty()); // an empty text is not shown before its first delta
    applyAll(t, {E::StreamDelta{0, "Hel"}, E::StreamDelta{0, "lo"}});
    EXPECT_EQ(t.messages[0].blocks, (QList<ChatBlock>{ChatBlock::text("M-0", "Hello")}));
    EXPECT_TRUE(t.messages[0].isStreaming);

    // The finished line repeats what was streamed. It must replace that block and not add a second
    // one, and its own id gives way to M-0. The message still streams, because a finished line
    // ends a block and not the reply.
    t.apply(assistant("M", {ChatBlock::text("whatever", "Hello")}));
    EXPECT_EQ(t.finishedBlocks("M"), (QList<ChatBlock>{ChatBlock::text("M-0", "Hello")}));
    EXPECT_EQ(t.messages[0].blocks, (QList<ChatBlock>{ChatBlock::text("M-0", "Hello")}));
    EXPECT_TRUE(t.messages[0].isStreaming);

    // The next block streams after the finished one.
    applyAll(t, {E::StreamBlock{1, ChatBlock::thinking("", "")}, E::StreamDelta{1, "more"}});
    EXPECT_EQ(t.messages[0].blocks, (QList<ChatBlock>{ChatBlock::text("M-0", "Hello"), ChatBlock::thinking("M-1", "more")}));
    // The stop clears the streaming id and the partial blocks, so nothing is left over for a later
    // stream to pick up.
    t.apply(E::StreamStop{});
    EXPECT_FALSE(t.messages[0].isStreaming);
    EXPECT_FALSE(t.streamingID);
    EXPECT_TRUE(t.partial.empty());
    // The streamed block whose finished form never came is kept as finished.
    EXPECT_EQ(t.finishedBlocks("M").size(), 2);

    // Deltas and blocks without a stream are dropped.
    applyAll(t, {E::StreamDelta{0, "x"}, E::StreamBlock{5, ChatBlock::text("", "y")}});
    EXPECT_EQ(t.messages[0].blocks.size(), 2);
}

TEST(ChatTranscript, FinishedLinesAppendBlocks) {
    ChatTranscript t;
    // Each line brings one block and starts its numbering again at M-0. Placed third in the
    // message, the last text has to become M-2, or two blocks would share an id. The call keeps
    // the id it came with.
    t.apply(assistant("M", {ChatBlock::text("M-0", "one")}));
    t.apply(assistant("M", {toolBlock("tu")}));
    t.apply(assistant("M", {ChatBlock::text("M-0", "three")}));
    EXPECT_EQ(t.messages[0].blocks,
              (QList<ChatBlock>{ChatBlock::text("M-0", "one"), toolBlock("tu"), ChatBlock::text("M-2", "three")}));
    EXPECT_FALSE(t.messages[0].isStreaming);

    // The decoder names blocks by their place in the line, counting items
    // it could not read: a block's id follows its place in the message.
    t.apply(assistant("N", {ChatBlock::text("N-1", "after an unreadable item"), ChatBlock::text("N-10", "x")}));
    EXPECT_EQ(t.messages[1].blocks,
              (QList<ChatBlock>{ChatBlock::text("N-0", "after an unreadable item"), ChatBlock::text("N-1", "x")}));
}

TEST(ChatTranscript, ToolResultsBeforeAndAfterTheFinishedMessage) {
    ChatTranscript t;
    // The call is still being streamed: it starts with an empty object as input, and its real
    // input follows in two pieces.
    applyAll(t, {E::StreamStart{"M"}, E::StreamBlock{0, ChatBlock::text("", "Run")},
                 E::StreamBlock{1, toolBlock("tu")}, E::StreamDelta{1, "{\"command\":"}, E::StreamDelta{1, "\"ls\"}"}});
    // Deltas are added to the end of the input the block started with, so for now the text is two
    // objects in a row. The finished line below puts the proper input in its place.
    EXPECT_EQ(callOf(t.messages[0], 1).inputJSON, QStringLiteral("{}{\"command\":\"ls\"}"));
    // The result comes before the finished line, so there is no finished call to write it into
    // yet.
    t.apply(results({{"tu", "files", {}, false, false}}));
    EXPECT_EQ(callOf(t.messages[0], 1).status, ChatToolCall::Status::done);

    // The finished line's call replaces the streamed one and keeps the result.
    t.apply(assistant("M", {ChatBlock::text("M-0", "Run"), toolBlock("tu", "Bash", "{\n    \"command\": \"ls\"\n}")}));
    const ChatToolCall& call = callOf(t.messages[0], 1);
    EXPECT_EQ(call.status, ChatToolCall::Status::done);
    EXPECT_EQ(call.resultText, QStringLiteral("files"));
    EXPECT_EQ(call.inputJSON, QStringLiteral("{\n    \"command\": \"ls\"\n}"));

    // A result after the finished message is written into the finished entry too.
    ChatTranscript u;
    // Here the order is the other way round: line, result, then another line of the same reply.
    u.apply(assistant("N", {toolBlock("t2")}));
    u.apply(results({{"t2", "boom", {}, true, false}}));
    // This line has the message built again from its finished blocks. Had the result gone only
    // into the shown block, the call would be running again afterwards.
    u.apply(assistant("N", {ChatBlock::text("x", "after")}));
    EXPECT_EQ(callOf(u.messages[0], 0).status, ChatToolCall::Status::failed);
    EXPECT_EQ(callOf(u.messages[0], 0).resultText, QStringLiteral("boom"));
    EXPECT_EQ(u.finishedBlocks("N").first().toolCall()->status, ChatToolCall::Status::failed);

    // A result for an unknown call changes nothing.
    const QList<ChatMessage> before = u.messages;
    u.apply(results({{"nope", "x", {}, false, false}}));
    // The list is compared whole, so an added message or a changed call would both show.
    EXPECT_EQ(u.messages, before);
}

TEST(ChatTranscript, AFinishedMessageTakesResultsMoreLinesAndAStreamLater) {
    // As a session file gives it: a reply's lines, its call's result, a
    // later line of the same reply, then the resumed agent streaming on.
    ChatTranscript t;
    t.apply(assistant("M", {ChatBlock::text("M-0", "Look"), toolBlock("tu")}));
    // Kept as a witness: the events below may not reach into this copy, even if the two share data
    // until one of them is written to.
    const ChatTranscript before = t;
    t.apply(results({{"tu", "out", {}, false, false}}));
    EXPECT_EQ(callOf(t.messages[0], 1).resultText, QStringLiteral("out"));
    EXPECT_EQ(t.finishedBlocks("M").at(1).toolCall()->status, ChatToolCall::Status::done);
    // A copy taken before is a value of its own.
    EXPECT_EQ(callOf(before.messages[0], 1).status, ChatToolCall::Status::running);
    EXPECT_EQ(before.finishedBlocks("M").at(1).toolCall()->status, ChatToolCall::Status::running);

    // A second witness, taken between the result and the next line, for the number of blocks.
    const ChatTranscript beforeMore = t;
    t.apply(assistant("M", {ChatBlock::text("M-0", "More")}));
    EXPECT_EQ(beforeMore.messages[0].blocks.size(), 2);
    EXPECT_EQ(beforeMore.finishedBlocks("M").size(), 2);
    // A stream starts for a message that already has three finished blocks. It must continue that
    // message and not open a second one, with index 3 following M-2.
    applyAll(t, {E::StreamStart{"M"}, E::StreamBlock{3, ChatBlock::text("", "")}, E::StreamDelta{3, "Live"}});
    ASSERT_EQ(t.messages.size(), 1);
    EXPECT_TRUE(t.messages[0].isStreaming);
    // A second result for the same call, after the stream, replaces the first: the status goes
    // from done to failed and the text from out to again.
    applyAll(t, {E::StreamStop{}, results({{"tu", "again", {}, true, false}})});
    const QList<ChatBlock>& blocks = t.messages[0].blocks;
    ASSERT_EQ(blocks.size(), 4);
    EXPECT_EQ(blocks[0], ChatBlock::text("M-0", "Look"));
    EXPECT_EQ(blocks[2], ChatBlock::text("M-2", "More"));
    EXPECT_EQ(blocks[3], ChatBlock::text("M-3", "Live"));
    EXPECT_EQ(callOf(t.messages[0], 1).status, ChatToolCall::Status::failed);
    EXPECT_EQ(callOf(t.messages[0], 1).resultText, QStringLiteral("again"));
    EXPECT_FALSE(t.messages[0].isStreaming);
    // Once the stream has stopped, the shown and the finished blocks are the same, the streamed
    // one and the later result included.
    EXPECT_EQ(t.finishedBlocks("M"), blocks);
    EXPECT_EQ(callOf(before.messages[0], 1).status, ChatToolCall::Status::running);
}

TEST(ChatTranscript, Subagents) {
    ChatTranscript t;
    // Calls named Agent and Task both make a subagent. Description, type and background flag come
    // from the input; the second call's input cannot be read, so its description falls back to the
    // word Subagent.
    t.apply(assistant("M", {toolBlock("a1", "Agent", R"({"description":"Find","subagent_type":"Explore"})"),
                            toolBlock("a2", "Task", "not json"),
                            toolBlock("a3", "Agent", R"({"description":"Later","run_in_background":true})")}));
    ASSERT_EQ(t.subagents.size(), 3);
    EXPECT_EQ(t.subagents[0].description, QStringLiteral("Find"));
    EXPECT_EQ(t.subagents[0].type, QStringLiteral("Explore"));
    EXPECT_EQ(t.subagents[1].description, QStringLiteral("Subagent"));
    EXPECT_TRUE(t.subagents[2].isBackground);

    // Children: the subagent's own conversation, its latest call as activity.
    t.apply(assistant("C", {toolBlock("c1", "Read")}, "a1"));
    ASSERT_TRUE(t.children.contains("a1"));
    // The line went to the child transcript and not to the chat, and the subagent shows the
    // child's message.
    EXPECT_EQ(t.subagents[0].messages.size(), 1);
    // Progress names the call by its id and replaces the activity and the number of tool uses.
    t.apply(E::TaskProgress{"a1", "Reading", 2, 300});
    EXPECT_EQ(t.subagents[0].activity, QStringLiteral("Reading"));
    EXPECT_EQ(t.subagents[0].toolUses, 2);
    // The result carries a1 as its parent, so the call c1 is looked for in that child. The
    // messages the subagent shows have to follow, as they are read separately from the child's.
    t.apply(results({{"c1", "text", {}, false, false}}, "a1"));
    EXPECT_EQ(callOf(t.children["a1"].messages[0], 0).status, ChatToolCall::Status::done);
    EXPECT_EQ(callOf(t.subagents[0].messages[0], 0).status, ChatToolCall::Status::done);

    // This result has no parent: it answers the agent call itself, so it ends the subagent,
    // becomes its summary and clears the activity.
    t.apply(results({{"a1", "Found it", {}, false, false}}));
    EXPECT_EQ(t.subagents[0].status, ChatSubagent::Status::done);
    EXPECT_EQ(t.subagents[0].summary, QStringLiteral("Found it"));
    EXPECT_FALSE(t.subagents[0].activity);
    EXPECT_EQ(callOf(t.messages[0], 0).status, ChatToolCall::Status::done);

    // Background: the result leaves it running; the task's end finishes it.
    t.apply(results({{"a3", "Started", {}, false, false}}));
    EXPECT_EQ(t.subagents[2].status, ChatSubagent::Status::running);
    EXPECT_EQ(callOf(t.messages[0], 2).status, ChatToolCall::Status::running);
    // The second value says whether the task failed. The report replaces Started, the text that
    // the call's first result brought, because that one only said the work had begun.
    t.apply(E::TaskEnded{"a3", false, "All done"});
    EXPECT_EQ(t.subagents[2].status, ChatSubagent::Status::done);
    EXPECT_EQ(callOf(t.messages[0], 2).status, ChatToolCall::Status::done);
    EXPECT_EQ(callOf(t.messages[0], 2).resultText, QStringLiteral("All done"));

    // An async result marks a foreground subagent background.
    t.apply(results({{"a2", "queued", {}, false, true}}));
    EXPECT_TRUE(t.subagents[1].isBackground);
    EXPECT_EQ(t.subagents[1].status, ChatSubagent::Status::running);

    // Unknown tool ids make a subagent "Subagent" with its own child transcript.
    t.apply(E::Notice{"n", "hello", QDateTime::currentDateTimeUtc(), "ghost"});
    // The subagent was made for a notice whose parent no call had announced, and it stands at the
    // end of the list.
    EXPECT_EQ(t.subagents.last().id, QStringLiteral("ghost"));
    EXPECT_EQ(t.subagents.last().description, QStringLiteral("Subagent"));
    EXPECT_EQ(t.children["ghost"].messages.size(), 1);
    // The start has no description, so the old one stays. Its background flag is definite, though,
    // and turns off the mark that the async result had set.
    t.apply(E::TaskStarted{"a2", "task-9", std::nullopt, "general", false});
    EXPECT_EQ(t.subagents[1].taskID, QStringLiteral("task-9"));
    EXPECT_EQ(t.subagents[1].description, QStringLiteral("Subagent"));
    EXPECT_FALSE(t.subagents[1].isBackground);
}

// A task moved to the background after its start, that ends by an update of
// its own alone: found by the task's id, it stops running, and so does its
// call's card.
TEST(ChatTranscript, ATaskEndsByItsUpdateAlone) {
    ChatTranscript t;
    t.apply(assistant("M", {toolBlock("a1", "Agent", R"({"description":"Find"})"),
                            toolBlock("a2", "Agent", R"({"description":"Build"})"),
                            toolBlock("a3", "Agent", R"({"description":"Check"})")}));
    // A start ties the call's id to the task's id. Later events may carry only t1, t2 or t3, and
    // this is the link by which their subagent is found.
    applyAll(t, {E::TaskStarted{"a1", "t1", "Find", std::nullopt, false},
                 E::TaskStarted{"a2", "t2", "Build", std::nullopt, true},
                 E::TaskStarted{"a3", "t3", "Check", std::nullopt, true}});
    // The second value says how the task ended: false for done, true for failed, and absent, as
    // here, while it goes on. Only the last value is news, that the task moved to the background.
    t.apply(E::TaskUpdated{"t1", std::nullopt, std::nullopt, std::nullopt, true});
    EXPECT_TRUE(t.subagents[0].isBackground);
    // The call's result only says it went on in the background.
    t.apply(results({{"a1", "Async agent launched", {}, false, false}}));
    EXPECT_EQ(t.subagents[0].status, ChatSubagent::Status::running);
    EXPECT_EQ(callOf(t.messages[0], 0).status, ChatToolCall::Status::running);

    // With an empty call id, the task's id at the end has to lead to the subagent.
    t.apply(E::TaskProgress{"", "Reading", 2, 300, "t1"});
    // An update can also bring just a new description; activity and tool uses stay as they were.
    t.apply(E::TaskUpdated{"t1", std::nullopt, "Find more"});
    EXPECT_EQ(t.subagents[0].activity, QStringLiteral("Reading"));
    EXPECT_EQ(t.subagents[0].toolUses, 2);
    EXPECT_EQ(t.subagents[0].description, QStringLiteral("Find more"));

    // Ids no task has change nothing and make no subagent.
    const ChatTranscript before = t;
    // Unlike the notice with an unknown parent in the test before, these events may not make a
    // subagent: without a matching call or task there is nothing to attach them to.
    applyAll(t, {E::TaskUpdated{"ghost", false}, E::TaskProgress{"", "x", 1, 1, "ghost"},
                 E::TaskEnded{"", true, "x", "ghost"}});
    EXPECT_EQ(t.subagents, before.subagents);
    EXPECT_EQ(t.messages, before.messages);

    // The end comes without a report. The subagent and its call must both stop running all the
    // same, and the activity is cleared.
    t.apply(E::TaskUpdated{"t1", false});
    EXPECT_EQ(t.subagents[0].status, ChatSubagent::Status::done);
    EXPECT_FALSE(t.subagents[0].activity);
    EXPECT_EQ(callOf(t.messages[0], 0).status, ChatToolCall::Status::done);
    // A notification that follows brings the report.
    t.apply(E::TaskEnded{"", false, "Found it", "t1"});
    // The subagent was already done, and the report still has to reach its summary and the call's
    // text.
    EXPECT_EQ(t.subagents[0].summary, QStringLiteral("Found it"));
    EXPECT_EQ(callOf(t.messages[0], 0).resultText, QStringLiteral("Found it"));

    // A killed task fails, its error standing as its report; one whose
    // report came first keeps it.
    t.apply(E::TaskUpdated{"t2", true, std::nullopt, "Stopped by the user"});
    EXPECT_EQ(t.subagents[1].status, ChatSubagent::Status::failed);
    EXPECT_EQ(callOf(t.messages[0], 1).status, ChatToolCall::Status::failed);
    EXPECT_EQ(callOf(t.messages[0], 1).resultText, QStringLiteral("Stopped by the user"));
    // Its notification, with no report of its own, leaves the error standing.
    t.apply(E::TaskEnded{"a2", true, std::nullopt});
    EXPECT_EQ(t.subagents[1].summary, QStringLiteral("Stopped by the user"));
    EXPECT_EQ(callOf(t.messages[0], 1).resultText, QStringLiteral("Stopped by the user"));
    // The report comes first this time. The update after it has none, and may not wipe out the one
    // that is there.
    t.apply(E::TaskEnded{"a3", false, "All fine"});
    t.apply(E::TaskUpdated{"t3", false});
    EXPECT_EQ(t.subagents[2].summary, QStringLiteral("All fine"));
    EXPECT_EQ(callOf(t.messages[0], 2).resultText, QStringLiteral("All fine"));
}

// A subagent that starts a subagent of its own: the inner one's lines name
// the inner call, which only the outer subagent's conversation holds. Its
// conversation, progress and end reach the card of that call there, however
// the end comes, and make no subagent of the chat's own.
TEST(ChatTranscript, ASubagentsOwnSubagent) {
    // The four ways in which the inner agent can end. The result names the outer agent as its
    // parent, while the two notifications and the update have no parent and must be traced by call
    // or task id. The first string labels the failure output. Only the update brings no report, so
    // the checks below look at the status alone.
    const QList<std::pair<const char*, ChatEvent>> ends = {
        {"its result", results({{"b1", "Deep report", {}, false, false}}, "a1")},
        {"its notification", E::TaskEnded{"b1", false, "Deep report"}},
        {"its task's notification", E::TaskEnded{"", false, "Deep report", "tb"}},
        {"its update", E::TaskUpdated{"tb", false}},
    };
    for (const auto& [how, end] : ends) {
        SCOPED_TRACE(how);
        // Built anew for each way of ending, so that one end cannot hide that another does not
        // work.
        ChatTranscript t;
        t.apply(assistant("M", {toolBlock("a1", "Agent", R"({"description":"Outer"})")}));
        // The inner call b1 is written in the outer agent's conversation, so it is known only to
        // the child transcript of a1.
        t.apply(assistant("C", {toolBlock("b1", "Agent", R"({"description":"Inner"})")}, "a1"));
        // None of these events mentions a1. The start and the lines under b1 have to be traced
        // down to the child that holds the call, and the progress goes by the task id tb that the
        // start gave.
        applyAll(t, {E::TaskStarted{"b1", "tb", "Inner", std::nullopt, false},
                     assistant("D", {toolBlock("r1", "Read")}, "b1"),
                     results({{"r1", "file text", {}, false, false}}, "b1"),
                     E::TaskProgress{"", "Reading more", 3, 100, "tb"}});
        // Still only the outer agent here: a second entry would mean that the inner one had been
        // taken for a subagent of the chat.
        ASSERT_EQ(t.subagents.size(), 1);
        // Held by reference, so the checks after the end see the state that it left and not the
        // one before.
        const ChatTranscript& outer = t.children["a1"];
        ASSERT_EQ(outer.subagents.size(), 1);
        EXPECT_EQ(outer.subagents[0].activity, QStringLiteral("Reading more"));
        ASSERT_EQ(outer.subagents[0].messages.size(), 1);
        EXPECT_EQ(callOf(outer.subagents[0].messages[0], 0).status, ChatToolCall::Status::done);

        t.apply(end);
        EXPECT_EQ(t.subagents.size(), 1);
        // The end of the inner agent may not end the outer one.
        EXPECT_EQ(t.subagents[0].status, ChatSubagent::Status::running);
        EXPECT_EQ(outer.subagents[0].status, ChatSubagent::Status::done);
        // The card the outer subagent's row shows.
        ASSERT_EQ(t.subagents[0].messages.size(), 1);
        EXPECT_EQ(callOf(t.subagents[0].messages[0], 0).status, ChatToolCall::Status::done);
    }

    // The chat's process going away stops the inner one too.
    ChatTranscript t;
    t.apply(assistant("M", {toolBlock("a1", "Agent")}));
    t.apply(assistant("C", {toolBlock("b1", "Agent")}, "a1"));
    // Called on the chat alone; it has to work its way down to the inner call, whose result can no
    // longer come.
    t.stopRunningTasks();
    EXPECT_EQ(t.subagents[0].status, ChatSubagent::Status::failed);
    EXPECT_EQ(callOf(t.subagents[0].messages[0], 0).status, ChatToolCall::Status::failed);
}

TEST(ChatTranscript, CostsTokensAndContextWindows) {
    ChatTranscript t;
    // The cost of earlier runs, to which this run's cost is added. All amounts here are exact in
    // binary, so they can be compared with EXPECT_EQ.
    t.earlierCost = 1.25;
    t.apply(E::Result{std::nullopt, 0.5, 100, {}, 0});
    EXPECT_EQ(t.status.costUSD, 1.75);
    EXPECT_EQ(t.runCost, 0.5);
    // The cost in a result is the run's total so far, so 0.75 replaces 0.5 and gives 1.25 + 0.75 =
    // 2. Tokens, on the other hand, are added up: 100 + 20 = 120.
    t.apply(E::Result{std::nullopt, 0.75, 20, {}, 0});
    EXPECT_EQ(t.status.costUSD, 2.0);
    EXPECT_EQ(t.status.totalTokens, 120);

    ChatTranscript w;
    // No model is known yet, so no entry can be matched by name, and the larger window of the two
    // is taken.
    w.apply(E::Result{std::nullopt, std::nullopt, std::nullopt, {{"a", 100000}, {"b", 200000}}, 0});
    EXPECT_EQ(w.status.contextWindow, 200000);
    w.apply(E::Result{std::nullopt, std::nullopt, std::nullopt, {{"c", 300000}}, 0});
    EXPECT_EQ(w.status.contextWindow, 200000); // only while still absent
    // The model's name has a suffix that the next result leaves off. The two must still match, and
    // a match may replace a window that is already set, so 200000 becomes 1000000.
    w.apply(E::Initialized{std::nullopt, "claude-sonnet-4-5[1m]", std::nullopt, std::nullopt});
    w.apply(E::Result{std::nullopt, std::nullopt, std::nullopt, {{"claude-sonnet-4-5", 1000000}, {"x", 5}}, 0});
    EXPECT_EQ(w.status.contextWindow, 1000000);
    // The full name now has an entry of its own and gives 900000. The entry claude, which is only
    // the start of the name, must not be taken for it.
    w.apply(E::Result{std::nullopt, std::nullopt, std::nullopt, {{"claude-sonnet-4-5[1m]", 900000}, {"claude", 1}}, 0});
    EXPECT_EQ(w.status.contextWindow, 900000);
}

TEST(ChatTranscript, SessionFigures) {
    ChatTranscript t;
    // The names arrive before the model is known, so they have to be kept until a model needs one.
    t.apply(E::ModelNames{{{"claude-opus-4-1", "Opus Custom"}}});
    t.apply(E::Initialized{"2.1", "claude-opus-4-1", "default", "/w"});
    EXPECT_EQ(t.status.modelName, QStringLiteral("Opus Custom"));
    // A name once learned stays; a later one for the same model does not replace it.
    t.apply(E::ModelNames{{{"claude-opus-4-1", "Other"}}});
    EXPECT_EQ(t.modelNames.value("claude-opus-4-1"), QStringLiteral("Opus Custom"));
    // Absent values leave what is known, so the version stays 2.1. No name was given for this
    // model, so a readable one is made from its id.
    t.apply(E::Initialized{std::nullopt, "claude-haiku-4-5", std::nullopt, std::nullopt});
    EXPECT_EQ(t.status.modelName, QStringLiteral("Haiku 4.5"));
    EXPECT_EQ(t.status.cliVersion, QStringLiteral("2.1"));
    t.apply(E::PermissionModeChanged{"plan"});
    EXPECT_EQ(t.status.permissionMode, QStringLiteral("plan"));
    // Only the version is set, and the permission mode from before must survive.
    ChatCapabilities c;
    c.version = "2.2";
    t.apply(E::Capabilities{c});
    EXPECT_EQ(t.status.cliVersion, QStringLiteral("2.2"));
    EXPECT_EQ(t.status.permissionMode, QStringLiteral("plan"));
    // The third value is the context size the reply reported. It counts even though the line has
    // no blocks.
    t.apply(E::Assistant{"M", {}, 4000, QDateTime::currentDateTimeUtc(), std::nullopt});
    EXPECT_EQ(t.status.contextTokens, 4000);
}

TEST(ChatTranscript, UserMessagesAndNoticesEndTheStream) {
    ChatTranscript t;
    applyAll(t, {E::StreamStart{"M"}, E::StreamBlock{0, ChatBlock::text("", "partial")}});
    ChatMessage mine{"u1", ChatMessage::Role::user, {ChatBlock::text("u1-text", "hi")}, QDateTime::currentDateTimeUtc(), false};
    // The user's message closes the open reply without a stop event. The streamed text has no
    // finished line, so it is kept as finished and not lost.
    t.apply(E::User{mine});
    EXPECT_FALSE(t.messages[0].isStreaming);
    EXPECT_EQ(t.messages[1], mine);
    EXPECT_EQ(t.finishedBlocks("M"), (QList<ChatBlock>{ChatBlock::text("M-0", "partial")}));
    const QDateTime when = QDateTime::currentDateTimeUtc();
    // A notice becomes a message of the system, with a text block whose id is made from the
    // notice's own.
    t.apply(E::Notice{"n1", "[Request interrupted by user]", when, std::nullopt});
    EXPECT_EQ(t.messages[2], (ChatMessage{"n1", ChatMessage::Role::system,
                                          {ChatBlock::text("n1-text", "[Request interrupted by user]")}, when, false}));
}

TEST(ChatTranscript, FinishTurnEndsChildStreams) {
    ChatTranscript t;
    // The child is created directly in the map, with no call behind it, so the end of the turn
    // must go through the children themselves and not through the list of subagents.
    ChatTranscript& child = t.children["a"];
    applyAll(child, {E::StreamStart{"C"}, E::StreamBlock{0, ChatBlock::text("", "x")}});
    applyAll(t, {E::StreamStart{"M"}, E::StreamBlock{0, ChatBlock::text("", "y")}});
    // An empty result still ends the turn, and with it the streams of the chat and of the child.
    t.apply(E::Result{});
    EXPECT_FALSE(t.streamingID);
    EXPECT_FALSE(t.messages[0].isStreaming);
    EXPECT_FALSE(t.children["a"].streamingID);
    EXPECT_FALSE(t.children["a"].messages[0].isStreaming);
}

TEST(ChatTranscript, PrependKeepsTheLiveTranscript) {
    ChatTranscript earlier;
    // The two transcripts overlap: B is in both, and both have an agent call with the same id.
    earlier.apply(assistant("A", {ChatBlock::text("", "old a")}));
    earlier.apply(assistant("B", {ChatBlock::text("", "old b")}, std::nullopt));
    earlier.apply(assistant("S", {toolBlock("agent", "Agent", R"({"description":"old"})")}));
    // Figures are set on the older side only, to see which of them are carried over.
    earlier.status.contextTokens = 10;
    earlier.status.costUSD = 9;

    ChatTranscript live;
    live.apply(assistant("B", {ChatBlock::text("", "live b")}));
    live.apply(assistant("L", {toolBlock("agent", "Agent", R"({"description":"live"})")}));
    // The older copy of B is dropped and the live one keeps its place, so A and S go before B and
    // L. The agent call in both leaves one subagent, the live one.
    live.prepend(earlier);
    QStringList ids;
    for (const ChatMessage& m : live.messages)
        ids.append(m.id);
    EXPECT_EQ(ids, (QStringList{"A", "S", "B", "L"}));
    EXPECT_EQ(live.messages[2].blocks.first(), ChatBlock::text("B-0", "live b"));
    EXPECT_EQ(live.finishedBlocks("B").first(), ChatBlock::text("B-0", "live b"));
    EXPECT_TRUE(live.hasFinished("A"));
    ASSERT_EQ(live.subagents.size(), 1);
    EXPECT_EQ(live.subagents[0].description, QStringLiteral("live"));
    // The live side had no context size and takes the older one. The cost is not carried over,
    // although the live side has none either.
    EXPECT_EQ(live.status.contextTokens, 10);
    EXPECT_FALSE(live.status.costUSD);

    // Later events still find the merged messages.
    live.apply(assistant("A", {ChatBlock::text("", "more a")}));
    // The line for A was added to the older message, now first in the list. Had the lookup kept
    // its old positions, the text would have landed in another message or in a new one.
    EXPECT_EQ(live.messages[0].blocks.size(), 2);
    EXPECT_EQ(live.messages.size(), 4);
}

TEST(ChatTranscript, PrependIntoAnEmptyTranscriptTakesTheEarlierOne) {
    ChatTranscript earlier;
    earlier.apply(assistant("A", {ChatBlock::text("", "old a")}));
    earlier.apply(assistant("S", {toolBlock("agent", "Agent", R"({"description":"old"})")}));
    earlier.status.contextTokens = 10;
    // Shares its contents with the transcript that is about to be moved, so it shows whether later
    // changes leak into it.
    const ChatTranscript kept = earlier;

    ChatTranscript live;
    // Switched on before the messages arrive, so that the change read below includes them.
    live.recordChanges(true);
    live.prepend(std::move(earlier));
    // Both earlier messages count as prepended, although the live transcript was empty and could
    // take them over whole.
    EXPECT_EQ(live.takeChange().prepended, 2);
    ASSERT_EQ(live.messages.size(), 2);
    EXPECT_EQ(live.messages[1].id, QStringLiteral("S"));
    EXPECT_TRUE(live.hasFinished("A"));
    ASSERT_EQ(live.subagents.size(), 1);
    EXPECT_EQ(live.status.contextTokens, 10);

    // Later events find the taken messages; the copy taken before keeps its own.
    live.apply(assistant("A", {ChatBlock::text("", "more a")}));
    live.apply(assistant("N", {ChatBlock::text("", "new")}));
    EXPECT_EQ(live.messages.size(), 3);
    EXPECT_EQ(live.messages[0].blocks.size(), 2);
    EXPECT_EQ(kept.messages[0].blocks.size(), 1);
    EXPECT_EQ(kept.finishedBlocks("A").size(), 1);
}

TEST(ChatTranscript, APromptSentIntoAStreamingReplyLeavesTheReplyWhole) {
    ChatTranscript t;
    // The reply is open and halfway through its text when the prompt arrives.
    applyAll(t, {E::StreamStart{"M"}, E::StreamBlock{0, ChatBlock::text("", "")}, E::StreamDelta{0, "Once "}});
    // What sending a turn does to the transcript.
    t.messages.append(ChatMessage{"U", ChatMessage::Role::user, {ChatBlock::text("U-text", "Also this")}, {}, false});
    // From here on the reply is no longer the last message. Deltas, finished lines and the result
    // have to find it by its id; going by the last position would write them into the user's
    // prompt.
    applyAll(t, {E::StreamDelta{0, "upon"}, E::StreamBlock{1, toolBlock("tu")}, E::StreamDelta{1, "{}"},
                 assistant("M", {ChatBlock::text("M-0", "Once upon")}), assistant("M", {toolBlock("tu")}),
                 E::StreamStop{}, results({{"tu", "ok", {}, false, false}})});
    ASSERT_EQ(t.messages.size(), 2);
    EXPECT_EQ(t.messages[0].id, QStringLiteral("M"));
    ASSERT_EQ(t.messages[0].blocks.size(), 2);
    EXPECT_EQ(t.messages[0].blocks[0], ChatBlock::text("M-0", "Once upon"));
    EXPECT_EQ(callOf(t.messages[0], 1).status, ChatToolCall::Status::done);
    EXPECT_EQ(t.messages[1].id, QStringLiteral("U"));

    // Every copy of a call in a message takes its result.
    ChatTranscript twice;
    twice.apply(assistant("N", {toolBlock("t2")}));
    // Adds a second block with the same call id directly, past the events, so the result has to
    // look at every block and not stop at the first match.
    twice.messages[0].blocks.append(toolBlock("t2"));
    twice.apply(results({{"t2", "ok", {}, false, false}}));
    EXPECT_EQ(callOf(twice.messages[0], 0).status, ChatToolCall::Status::done);
    EXPECT_EQ(callOf(twice.messages[0], 1).status, ChatToolCall::Status::done);
}

TEST(ChatTranscript, AReplyThatEndsEmptyIsNotShown) {
    ChatTranscript t;
    // The text block is open but empty, and the message already has its place in the list.
    applyAll(t, {E::StreamStart{"R"}, E::StreamBlock{0, ChatBlock::text("", "")}});
    EXPECT_EQ(t.messages.size(), 1); // still streaming: it may yet say something
    // Nothing was said, so the stop removes the message again and leaves no empty row.
    t.apply(E::StreamStop{});
    EXPECT_TRUE(t.messages.isEmpty());
    // As a session file keeps a refused reply.
    t.apply(assistant("F", {ChatBlock::text("F-0", "")}));
    EXPECT_TRUE(t.messages.isEmpty());
    // A stream that a turn's end cuts off.
    applyAll(t, {E::StreamStart{"C"}, E::Result{}});
    EXPECT_TRUE(t.messages.isEmpty());
    // A later reply with content shows as usual.
    t.apply(assistant("G", {ChatBlock::text("G-0", "Hi")}));
    ASSERT_EQ(t.messages.size(), 1);
    EXPECT_EQ(t.messages[0].id, QStringLiteral("G"));
}

TEST(ChatTranscript, BlankTextOrReasoningShowsNothing) {
    // A model may write a block of blank lines before a call, or a reply of
    // nothing else: neither makes an empty row.
    ChatTranscript t;
    // Line feeds, spaces and tabs alone count as nothing, for text as for reasoning, so the reply
    // does not become a message at all.
    t.apply(assistant("B", {ChatBlock::text("B-0", "\n\n"), ChatBlock::thinking("B-1", " \t\n")}));
    EXPECT_TRUE(t.messages.isEmpty());
    // The blank text is left out, but the call beside it keeps the message.
    t.apply(assistant("T", {ChatBlock::text("T-0", "\n\n"), toolBlock("t1")}));
    ASSERT_EQ(t.messages.size(), 1);
    ASSERT_EQ(t.messages[0].blocks.size(), 1);
    EXPECT_TRUE(t.messages[0].blocks[0].toolCall());
    // Streamed, a reply shows from its first visible character, its
    // leading blank lines kept.
    applyAll(t, {E::StreamStart{"S"}, E::StreamBlock{0, ChatBlock::text("", "")}, E::StreamDelta{0, "\n"}});
    ASSERT_EQ(t.messages.size(), 2);
    EXPECT_TRUE(t.messages[1].blocks.isEmpty());
    // The first visible letter brings the block up, together with the line feed that was held back
    // before it.
    t.apply(E::StreamDelta{0, "Hi"});
    ASSERT_EQ(t.messages[1].blocks.size(), 1);
    EXPECT_EQ(t.messages[1].blocks[0].as<ChatBlock::Text>()->text, QStringLiteral("\nHi"));
}

TEST(ChatTranscript, CallsWithoutAResultStopWithTheirProcess) {
    ChatTranscript t;
    // Three calls in three situations: b1 gets no answer, r1 gets one, and a1 is an agent with a
    // call of its own.
    t.apply(assistant("M", {toolBlock("b1"), toolBlock("r1", "Read"), toolBlock("a1", "Agent")}));
    t.apply(results({{"r1", "text", {}, false, false}}));
    t.apply(assistant("C", {toolBlock("b2")}, "a1"));
    // Streamed and cut off before its finished line came.
    applyAll(t, {E::StreamStart{"N"}, E::StreamBlock{0, toolBlock("b3")}});
    // Ending the turn first turns the streamed call b3 into a finished one. The stop then fails
    // the calls that are still running, b3 among them.
    t.finishTurn();
    t.stopRunningTasks();
    ASSERT_EQ(t.messages.size(), 2);
    EXPECT_EQ(callOf(t.messages[0], 0).status, ChatToolCall::Status::failed);
    // An answered call keeps its status and text; the stop is only for those still waiting.
    EXPECT_EQ(callOf(t.messages[0], 1).status, ChatToolCall::Status::done);
    EXPECT_EQ(callOf(t.messages[0], 1).resultText, QStringLiteral("text"));
    EXPECT_EQ(callOf(t.messages[0], 2).status, ChatToolCall::Status::failed);
    EXPECT_EQ(callOf(t.messages[1], 0).status, ChatToolCall::Status::failed);
    // The subagent's own call, as its row shows it.
    ASSERT_EQ(t.subagents.size(), 1);
    ASSERT_EQ(t.subagents[0].messages.size(), 1);
    EXPECT_EQ(callOf(t.subagents[0].messages[0], 0).status, ChatToolCall::Status::failed);
    // The finished form the message is rebuilt from keeps the change.
    t.rebuild(QStringLiteral("M"));
    // Rebuilding discards the shown blocks. If the stop had changed only those, the call would be
    // running again here.
    EXPECT_EQ(callOf(t.messages[0], 0).status, ChatToolCall::Status::failed);
}

// The end of a turn settles the calls it left waiting, its finished
// subagents' calls too; a subagent in the background goes on, with its call
// and its own calls running. A result that comes later still counts.
TEST(ChatTranscript, CallsWithoutAResultEndWithTheirTurn) {
    ChatTranscript t;
    // One call without an answer, one with, an agent in the foreground and one in the background.
    // The order matters for the list of statuses compared below.
    t.apply(assistant("M", {toolBlock("b1"), toolBlock("r1", "Read"), toolBlock("a1", "Agent"),
                            toolBlock("g1", "Agent", R"({"run_in_background":true})")}));
    // Both agents have a call that gets no answer. The foreground agent itself gets its result,
    // and the background one does not.
    applyAll(t, {assistant("C", {toolBlock("b2")}, "a1"), assistant("G", {toolBlock("b3")}, "g1"),
                 results({{"r1", "text", {}, false, false}, {"a1", "found", {}, false, false}})});
    // Unlike stopRunningTasks, this marks a waiting call as noResult and not as failed, and passes
    // over an agent in the background.
    t.endUnansweredCalls();
    using S = ChatToolCall::Status;
    // Follows the pointer of each block without a check, so it is only for messages made up of
    // calls.
    const auto calls = [](const ChatMessage& m) {
        QList<S> list;
        for (const ChatBlock& b : m.blocks)
            list.append(b.toolCall()->status);
        return list;
    };
    EXPECT_EQ(calls(t.messages[0]), (QList<S>{S::noResult, S::done, S::done, S::running}));
    // The agent a1 is done, so its call b2 can get no answer any more and is settled with the
    // turn.
    EXPECT_EQ(calls(t.children["a1"].messages[0]), QList<S>{S::noResult});
    EXPECT_EQ(calls(t.subagents[0].messages[0]), QList<S>{S::noResult});
    // The agent g1 goes on, so its call b3 may still be answered and must be left running.
    EXPECT_EQ(calls(t.children["g1"].messages[0]), QList<S>{S::running});
    EXPECT_EQ(t.subagents[1].status, ChatSubagent::Status::running);
    // The finished form the message is rebuilt from keeps the change.
    t.rebuild(QStringLiteral("M"));
    EXPECT_EQ(callOf(t.messages[0], 0).status, S::noResult);

    t.apply(results({{"b1", "late", {}, false, false}}));
    // The mark noResult is not final: a late result turns the call to done and brings its text.
    EXPECT_EQ(callOf(t.messages[0], 0).status, S::done);
    EXPECT_EQ(callOf(t.messages[0], 0).resultText, QStringLiteral("late"));
}

TEST(ChatTranscript, AnAgentCallShowsTheSubagentsReportNotItsFrame) {
    // Live: the task's end brings the report before the framed tool result.
    ChatTranscript live;
    live.apply(assistant("M", {toolBlock("a1", "Agent", R"({"description":"Find"})")}));
    // The task's end sets the report on the subagent and on its call, before the call's own result
    // is there.
    live.apply(E::TaskEnded{"a1", false, "The report."});
    // The framed text comes last, yet it may not replace the report. The report beside it, in the
    // sixth value, is what counts.
    live.apply(results({{"a1", "[Subagent hand-back] framed", {}, false, false, "The report."}}));
    EXPECT_EQ(callOf(live.messages[0], 0).resultText, QStringLiteral("The report."));
    EXPECT_EQ(live.subagents[0].summary, QStringLiteral("The report."));

    // From a file: the report travels beside the framed text.
    ChatTranscript stored;
    stored.apply(assistant("M", {toolBlock("a1", "Agent", R"({"description":"Find"})")}));
    stored.apply(results({{"a1", "[Subagent hand-back] framed", {}, false, false, "The report."}}));
    EXPECT_EQ(callOf(stored.messages[0], 0).resultText, QStringLiteral("The report."));
    EXPECT_EQ(callOf(stored.messages[0], 0).status, ChatToolCall::Status::done);
    EXPECT_EQ(stored.subagents[0].summary, QStringLiteral("The report."));

    // A failed call shows what went wrong.
    ChatTranscript failed;
    failed.apply(assistant("M", {toolBlock("a1", "Agent", "{}")}));
    // No report comes with this failure, so the result's own text is the only word on what
    // happened, and it is shown.
    failed.apply(results({{"a1", "It broke", {}, true, false}}));
    EXPECT_EQ(callOf(failed.messages[0], 0).resultText, QStringLiteral("It broke"));
    EXPECT_EQ(callOf(failed.messages[0], 0).status, ChatToolCall::Status::failed);
}

TEST(ChatTranscript, AServerToolsResultSettlesItsCallAndKeepsTheBlocksAfterItInPlace) {
    // A tool that runs on the model's side: its call and its result are
    // blocks of the streamed reply itself, each finished in a line of its own.
    const auto stream = [](const std::string& event) {
        // Wraps an event in the JSON line of a live session and decodes it, so the decoder and the
        // transcript are tested together.
        return live(R"({"type":"stream_event","parent_tool_use_id":null,"event":)" + event + "}");
    };
    // The same for a finished line of the reply M that holds a single block.
    const auto finished = [](const std::string& block) {
        return live(R"({"type":"assistant","parent_tool_use_id":null,"message":{"id":"M","content":[)" + block + "]}}");
    };
    // An absent text means that the call ends without a result text, which is not the same as an
    // empty one.
    struct Case {
        const char* result;
        ChatToolCall::Status status;
        std::optional<QString> text;
    };
    // Search hits become a line each, title and address, or the address alone when there is no
    // title. An error object makes the call fail and shows its code, with its message if it has
    // one. Output of run code loses its last line feed. A return code other than 0 fails the call
    // and is added as a line, and one of 0 is shown only when nothing was printed. A viewed image
    // gives no text.
    const Case cases[] = {
        {R"({"type":"web_search_tool_result","tool_use_id":"srv_1","content":[{"type":"web_search_result","title":"Qt","url":"https://qt.io","encrypted_content":"x"},{"type":"web_search_result","url":"https://doc.qt.io"}]})",
         ChatToolCall::Status::done, QStringLiteral("Qt — https://qt.io\nhttps://doc.qt.io")},
        {R"({"type":"web_search_tool_result","tool_use_id":"srv_1","content":{"type":"web_search_tool_result_error","error_code":"max_uses_exceeded"}})",
         ChatToolCall::Status::failed, QStringLiteral("max_uses_exceeded")},
        {R"({"type":"advisor_tool_result","tool_use_id":"srv_1","content":[{"type":"text","text":"Looks right."}]})",
         ChatToolCall::Status::done, QStringLiteral("Looks right.")},
        // A fetched page, by its title and address, or why it was not.
        {R"({"type":"web_fetch_tool_result","tool_use_id":"srv_1","content":{"type":"web_fetch_result","url":"https://qt.io/a","retrieved_at":"2025-08-25T10:30:02Z","content":{"type":"document","source":{"type":"text","media_type":"text/plain","data":"page text"},"title":"Qt A","citations":{"enabled":true}}}})",
         ChatToolCall::Status::done, QStringLiteral("Fetched Qt A — https://qt.io/a")},
        {R"({"type":"web_fetch_tool_result","tool_use_id":"srv_1","content":{"type":"web_fetch_result","url":"https://qt.io/b","content":{"type":"document","source":{"type":"base64","media_type":"application/pdf","data":"JVBE"}}}})",
         ChatToolCall::Status::done, QStringLiteral("Fetched https://qt.io/b")},
        {R"({"type":"web_fetch_tool_result","tool_use_id":"srv_1","content":{"type":"web_fetch_tool_error","error_code":"url_not_accessible"}})",
         ChatToolCall::Status::failed, QStringLiteral("url_not_accessible")},
        // Code run on the model's side: what it printed and how it ended.
        {R"({"type":"code_execution_tool_result","tool_use_id":"srv_1","content":{"type":"code_execution_result","stdout":"4\n","stderr":"","return_code":0,"content":[]}})",
         ChatToolCall::Status::done, QStringLiteral("4")},
        {R"({"type":"bash_code_execution_tool_result","tool_use_id":"srv_1","content":{"type":"bash_code_execution_result","stdout":"partial\n","stderr":"ls: cannot access 'x'\n","return_code":2,"content":[]}})",
         ChatToolCall::Status::failed, QStringLiteral("partial\nls: cannot access 'x'\nExit code 2")},
        {R"({"type":"bash_code_execution_tool_result","tool_use_id":"srv_1","content":{"type":"bash_code_execution_result","stdout":"","stderr":"","return_code":0,"content":[]}})",
         ChatToolCall::Status::done, QStringLiteral("Exit code 0")},
        {R"({"type":"code_execution_tool_result","tool_use_id":"srv_1","content":{"type":"code_execution_tool_result_error","error_code":"execution_time_exceeded"}})",
         ChatToolCall::Status::failed, QStringLiteral("execution_time_exceeded")},
        {R"({"type":"text_editor_code_execution_tool_result","tool_use_id":"srv_1","content":{"type":"text_editor_code_execution_view_result","file_type":"text","content":"line 1\nline 2","num_lines":2,"start_line":1,"total_lines":2}})",
         ChatToolCall::Status::done, QStringLiteral("line 1\nline 2")},
        {R"({"type":"text_editor_code_execution_tool_result","tool_use_id":"srv_1","content":{"type":"text_editor_code_execution_view_result","file_type":"image","content":"iVBORw0KGgo="}})",
         ChatToolCall::Status::done, std::nullopt},
        {R"({"type":"text_editor_code_execution_tool_result","tool_use_id":"srv_1","content":{"type":"text_editor_code_execution_str_replace_result","old_start":3,"old_lines":1,"new_start":3,"new_lines":1,"lines":["-  \"debug\": true","+  \"debug\": false"]}})",
         ChatToolCall::Status::done, QStringLiteral("-  \"debug\": true\n+  \"debug\": false")},
        {R"({"type":"text_editor_code_execution_tool_result","tool_use_id":"srv_1","content":{"type":"text_editor_code_execution_create_result","is_file_update":false}})",
         ChatToolCall::Status::done, QStringLiteral("Created the file")},
        {R"({"type":"text_editor_code_execution_tool_result","tool_use_id":"srv_1","content":{"type":"text_editor_code_execution_tool_result_error","error_code":"file_not_found","error_message":"No such file: a.py"}})",
         ChatToolCall::Status::failed, QStringLiteral("file_not_found: No such file: a.py")},
    };
    for (const Case& c : cases) {
        ChatTranscript t;
        // The call, its result and the reply's text have the indexes 0, 1 and 2. The result's
        // block starts empty in the stream, and its content comes with the finished line. The call
        // is named web_search in every case, so the outcome has to follow from the type of the
        // result and not from the name of the tool.
        const QList<QList<ChatEvent>> lines = {
            stream(R"({"type":"message_start","message":{"id":"M","content":[]}})"),
            stream(R"({"type":"content_block_start","index":0,"content_block":{"type":"server_tool_use","id":"srv_1","name":"web_search","input":{}}})"),
            stream(R"({"type":"content_block_delta","index":0,"delta":{"type":"input_json_delta","partial_json":"{\"query\":\"qt\"}"}})"),
            finished(R"({"type":"server_tool_use","id":"srv_1","name":"web_search","input":{"query":"qt"}})"),
            stream(R"({"type":"content_block_start","index":1,"content_block":{"type":"web_search_tool_result","tool_use_id":"srv_1","content":[]}})"),
            finished(c.result),
            stream(R"({"type":"content_block_start","index":2,"content_block":{"type":"text","text":""}})"),
            stream(R"({"type":"content_block_delta","index":2,"delta":{"type":"text_delta","text":"Found it."}})"),
            finished(R"({"type":"text","text":"Found it."})"),
        };
        for (const QList<ChatEvent>& line : lines)
            applyAll(t, line);
        // Run before and after the stop, since the message may be built anew in between. An ASSERT
        // that fails only leaves this lambda, so the rest of the loop still runs.
        const auto check = [&](const char* when) {
            ASSERT_EQ(t.messages.size(), 1) << when << c.result;
            const QList<ChatBlock>& blocks = t.messages[0].blocks;
            // Two blocks for three indexes: the result goes into its call and makes no block of
            // its own. The text still has to be M-2, because later deltas are matched by the index
            // the stream gave them.
            ASSERT_EQ(blocks.size(), 2) << when << c.result;
            EXPECT_EQ(callOf(t.messages[0], 0).status, c.status) << when << c.result;
            EXPECT_EQ(callOf(t.messages[0], 0).resultText, c.text) << when << c.result;
            EXPECT_EQ(blocks[1], ChatBlock::text("M-2", "Found it.")) << when << c.result;
        };
        check("while streaming");
        applyAll(t, stream(R"({"type":"message_stop"})"));
        check("after the stream");
        EXPECT_FALSE(t.messages[0].isStreaming);
    }
}

TEST(ChatTranscript, AReplyWithoutAStringIDShowsWithoutJoiningAnother) {
    // Each reply comes in two lines, one per part; `same` says whether its
    // id is one that the two parts share.
    struct Case {
        // A piece of JSON to go inside the message object, or nothing when the id is missing
        // altogether.
        const char* first;
        const char* second;
        bool same;
    };
    // A number serves as an id, be it whole, fractional or negative, so two lines with the same
    // number form one reply. Null, an empty string, an object, true or a missing id identify
    // nothing. Such lines stay separate, even when both say the same.
    const Case cases[] = {
        {R"("id":7)", R"("id":8)", true},
        {R"("id":1.5)", R"("id":-2)", true},
        {R"("id":null)", R"("id":null)", false},
        {"", "", false},
        {R"("id":"")", R"("id":"")", false},
        {R"("id":{"n":1})", R"("id":true)", false},
    };
    for (const Case& c : cases) {
        ChatTranscript t;
        int line = 0;
        // Sends one finished line with the given id. The counter goes up with each call, so the
        // first and third lines carry the uuids u1 and u3, and the second and fourth have none.
        const auto part = [&](const char* id, const char* text) {
            // Every other line has no uuid of its own either.
            const std::string uuid = ++line % 2 ? R"("uuid":"u)" + std::to_string(line) + R"(",)" : std::string();
            // The comma goes in only when there is an id before it, or the JSON would not parse.
            const std::string comma = *id ? "," : "";
            applyAll(t, live(R"({"type":"assistant",)" + uuid + R"("message":{)" + id + comma +
                             R"("content":[{"type":"text","text":")" + text + R"("}]}})"));
        };
        // Four lines in a row, two for each reply. If a line without a usable id took over that of
        // its neighbour, texts would be joined that belong apart.
        part(c.first, "one");
        part(c.first, "two");
        part(c.second, "three");
        part(c.second, "four");
        QStringList shown;
        for (const ChatMessage& m : std::as_const(t.messages)) {
            QStringList texts;
            for (const ChatBlock& b : m.blocks)
                texts.append(b.as<ChatBlock::Text>()->text);
            shown.append(texts.join(u'+'));
        }
        // The plus sign joins blocks of one message, so one+two stands for a single reply and one,
        // two for separate replies.
        const QStringList expected = c.same ? QStringList{"one+two", "three+four"}
                                            : QStringList{"one", "two", "three", "four"};
        EXPECT_EQ(shown, expected) << c.first;
    }

    // A stream that begins without an id does not stream into the reply
    // before it, left unfinished.
    ChatTranscript t;
    // The reply A has no stop event. The next start, whose id is null, has to close it; otherwise
    // second would be written into A, whose block has the same index 0.
    for (const char* event : {R"({"type":"message_start","message":{"id":"A"}})",
                              R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":"first"}})",
                              R"({"type":"message_start","message":{"id":null}})",
                              R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":"second"}})"})
        applyAll(t, live(std::string(R"({"type":"stream_event","event":)") + event + "}"));
    applyAll(t, live(R"({"type":"assistant","uuid":"u9","message":{"id":null,"content":[{"type":"text","text":"second"}]}})"));
    // The streamed text and the finished line for it make one message, not two, under the line's
    // uuid u9 and with a single block.
    ASSERT_EQ(t.messages.size(), 2);
    EXPECT_EQ(t.messages[0].blocks, (QList<ChatBlock>{ChatBlock::text("A-0", "first")}));
    EXPECT_FALSE(t.messages[0].isStreaming);
    EXPECT_EQ(t.messages[1].id, QStringLiteral("u9"));
    EXPECT_EQ(t.messages[1].blocks.size(), 1);
}

TEST(ChatTranscript, ReasoningOfEveryFormStreamsAsItsText) {
    ChatTranscript t;
    // The redacted reasoning takes index 0 and shows nothing, so the readable reasoning is M-1 and
    // the answer M-2. The deltas for signature and citation add no text to the blocks they belong
    // to.
    const char* lines[] = {
        R"({"type":"stream_event","event":{"type":"message_start","message":{"id":"M"}}})",
        R"({"type":"stream_event","event":{"type":"content_block_start","index":0,"content_block":{"type":"redacted_thinking","data":"opaque"}}})",
        R"({"type":"assistant","message":{"id":"M","content":[{"type":"redacted_thinking","data":"opaque"}]}})",
        R"({"type":"stream_event","event":{"type":"content_block_start","index":1,"content_block":{"type":"thinking","thinking":"","signature":""}}})",
        R"({"type":"stream_event","event":{"type":"content_block_delta","index":1,"delta":{"type":"thinking_delta","thinking":"Six sevens"}}})",
        R"({"type":"stream_event","event":{"type":"content_block_delta","index":1,"delta":{"type":"signature_delta","signature":"c2ln"}}})",
        R"({"type":"assistant","message":{"id":"M","content":[{"type":"thinking","thinking":"Six sevens","signature":"c2ln"}]}})",
        R"({"type":"stream_event","event":{"type":"content_block_start","index":2,"content_block":{"type":"text","text":""}}})",
        R"({"type":"stream_event","event":{"type":"content_block_delta","index":2,"delta":{"type":"text_delta","text":"42"}}})",
        R"({"type":"stream_event","event":{"type":"content_block_delta","index":2,"delta":{"type":"citations_delta","citation":{"type":"char_location","cited_text":"x"}}}})",
    };
    for (const char* line : lines)
        applyAll(t, live(line));
    const QList<ChatBlock> shown{ChatBlock::thinking("M-1", "Six sevens"), ChatBlock::text("M-2", "42")};
    ASSERT_EQ(t.messages.size(), 1);
    EXPECT_EQ(t.messages[0].blocks, shown);
    // The finished form of the text has the same words with an empty list of citations. It must
    // replace the streamed block and leave what is shown unchanged, before and after the stop.
    applyAll(t, live(R"({"type":"assistant","message":{"id":"M","content":[{"type":"text","text":"42","citations":[]}]}})"));
    applyAll(t, live(R"({"type":"stream_event","event":{"type":"message_stop"}})"));
    EXPECT_EQ(t.messages[0].blocks, shown);
}
