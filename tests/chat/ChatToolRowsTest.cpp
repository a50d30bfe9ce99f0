/*
 * Checks how a chat's messages and tool calls become what a person reads: rows with repeated calls
 * folded together, the text of the last reply, a verb and object for a tool, readable input and
 * output, and long text cut to a limit. The helpers at the top build calls and messages with fixed
 * ids and no clock, so two values differ only where a test makes them differ. Most tests run a
 * table of inputs against expected values and put the row's own data into the failure message,
 * which is how a failing row is found. Each test builds its own data, so none relies on another
 * having run.
 */
#include "chat/ChatReply.h"
#include "chat/ChatRowItem.h"
#include "chat/TextClip.h"
#include "chat/ToolInput.h"
#include "chat/ToolPresentation.h"
#include "chat/ToolRun.h"

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// The status defaults to done, so a test about running or failed calls has to pass one. File path,
// input and result keep their defaults, and tests that need them set them on the returned value.
ChatToolCall rowCall(const QString& id, const QString& name, const QString& summary = {},
                  ChatToolCall::Status status = ChatToolCall::Status::done) {
    // Filled field by field, so the fields not named here keep the defaults of the type.
    ChatToolCall c;
    c.id = id;
    c.name = name;
    c.summary = summary;
    c.status = status;
    return c;
}

ChatBlock rowTool(const QString& id, const QString& name) { return ChatBlock::tool(rowCall(id, name)); }

// The rows as one line: a block row by its id, a group as its ids in
// brackets after the group's id.
QString rowPicture(const QList<ChatRowItem>& rows) {
    QStringList parts;
    for (const ChatRowItem& row : rows) {
        // tools() gives null for a row that holds a single block, and that is how the two kinds of
        // row are told apart here. Two Read calls a and b print as group-a[a,b], while a lone one
        // prints as a.
        if (const ChatRowItem::Tools* run = row.tools()) {
            QStringList ids;
            for (const ChatToolCall& c : run->calls)
                ids << c.id;
            parts << run->id + "[" + ids.join(",") + "]";
        } else {
            parts << row.id();
        }
    }
    return parts.join(" ");
}

// The messages share the id m and have no time, so a test that uses them can only depend on role,
// order and blocks.
ChatMessage rowMessage(ChatMessage::Role role, QList<ChatBlock> blocks) {
    return ChatMessage{"m", role, std::move(blocks), {}, false};
}

} // namespace

TEST(ChatRowItems, FoldsRunsOfOneReadingTool) {
    struct Case {
        QList<ChatBlock> blocks;
        QString rows;
    };
    // A group needs at least two calls in a row with the same name, and takes its id from the
    // first of them. A block in between ends the run, so Read, text, Read stays three rows, and
    // Read next to Grep does not mix. Edit does not fold even when repeated, and the name is
    // matched by case, so two calls named read stay apart. In the first row, e is a Read again but
    // stands alone after Edit, so it does not join group-a.
    const Case cases[] = {
        {{ChatBlock::text("t", "x"), rowTool("a", "Read"), rowTool("b", "Read"), rowTool("c", "Grep"), rowTool("d", "Edit"),
          rowTool("e", "Read")},
         "t group-a[a,b] c d e"},
        {{}, ""},
        {{rowTool("a", "Read")}, "a"},
        {{rowTool("a", "Read"), rowTool("b", "Read"), rowTool("c", "Read"), rowTool("d", "Read")}, "group-a[a,b,c,d]"},
        {{rowTool("a", "Read"), rowTool("b", "Grep")}, "a b"},
        {{rowTool("a", "Grep"), rowTool("b", "Grep"), rowTool("c", "Glob"), rowTool("d", "Glob")}, "group-a[a,b] group-c[c,d]"},
        {{rowTool("a", "Read"), ChatBlock::text("t", "x"), rowTool("b", "Read")}, "a t b"},
        {{rowTool("a", "Edit"), rowTool("b", "Edit")}, "a b"},
        {{rowTool("a", "read"), rowTool("b", "read")}, "a b"},
        {{rowTool("a", "WebFetch"), rowTool("b", "WebFetch"), ChatBlock::thinking("k", "hm"), rowTool("c", "WebSearch"),
          rowTool("d", "WebSearch")},
         "group-a[a,b] k group-c[c,d]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rowPicture(ChatRowItem::items(c.blocks)), c.rows) << c.rows.toStdString();
    // A lone foldable call is the same row it would be unfolded.
    EXPECT_EQ(ChatRowItem::items({rowTool("a", "Read")}).first(), ChatRowItem{rowTool("a", "Read")});
}

TEST(ChatReply, LastReplyAndFirstWords) {
    using R = ChatMessage::Role;
    const QList<ChatMessage> none;
    // The last message is the user's, so the older reply before it must not be offered as the
    // current one.
    const QList<ChatMessage> userLast{rowMessage(R::assistant, {ChatBlock::text("a", "old")}),
                                      rowMessage(R::user, {ChatBlock::text("u", "hi")})};
    // Three assistant messages follow the user's. The middle one has reasoning and a call but no
    // text, and must add neither words nor an extra blank line between first and second.
    const QList<ChatMessage> twoReplies{
        rowMessage(R::user, {ChatBlock::text("u", "hi")}),
        rowMessage(R::assistant, {ChatBlock::text("a", "first")}),
        rowMessage(R::assistant, {ChatBlock::thinking("k", "hm"), rowTool("t", "Bash")}),
        rowMessage(R::assistant, {ChatBlock::text("b", "second")}),
    };
    // With no user message, the reply reaches back to the start of the list. Text blocks are
    // joined by a blank line even when one is empty, so x and an empty text give x followed by two
    // line feeds.
    const QList<ChatMessage> noUser{rowMessage(R::assistant, {ChatBlock::text("a", "x"), ChatBlock::text("b", "")})};
    EXPECT_EQ(ChatReply::lastReply(none), "");
    EXPECT_EQ(ChatReply::lastReply(userLast), "");
    EXPECT_EQ(ChatReply::lastReply(twoReplies), "first\n\nsecond");
    EXPECT_EQ(ChatReply::lastReply(noUser), "x\n\n");

    // With no message, or with the user's message last, the first words are still to come.
    EXPECT_TRUE(ChatReply::awaitsFirstWords(none));
    EXPECT_TRUE(ChatReply::awaitsFirstWords(userLast));
    QList<ChatMessage> turn = userLast;
    // An assistant message without blocks does not count as words yet.
    turn.append(rowMessage(R::assistant, {}));
    EXPECT_TRUE(ChatReply::awaitsFirstWords(turn));
    // A block ends the wait by being there, even a reasoning block whose text is empty.
    turn.last().blocks.append(ChatBlock::thinking("k", ""));
    EXPECT_FALSE(ChatReply::awaitsFirstWords(turn));
}

TEST(ChatReply, SignatureFollowsOnlyTheTail) {
    using R = ChatMessage::Role;
    // The call is running and has no result yet, so the changes below can move it to done or give
    // it a result and be noticed.
    ChatToolCall running = rowCall("t", "Bash", "ls", ChatToolCall::Status::running);
    const QList<ChatMessage> base{
        rowMessage(R::user, {ChatBlock::text("u", "first question")}),
        rowMessage(R::assistant, {ChatBlock::text("a", "one"), ChatBlock::text("b", "two"), ChatBlock::tool(running)}),
    };
    // Taken twice from the same list first: if the value were not repeatable, the comparisons
    // below would mean nothing.
    const std::size_t before = ChatReply::signature(base);
    EXPECT_EQ(ChatReply::signature(base), before);

    // Works on a copy of base, so the changes do not add up and each one is compared with the same
    // starting signature.
    const auto changed = [&](const std::function<void(QList<ChatMessage>&)>& change) {
        QList<ChatMessage> messages = base;
        change(messages);
        return ChatReply::signature(messages) != before;
    };
    // Gives a pointer into the copy that changed() passes in, so writing through it leaves base
    // alone. It relies on the last block being the call.
    const auto lastCall = [](QList<ChatMessage>& m) { return m.last().blocks.last().toolCall(); };
    // What it follows.
    EXPECT_TRUE(changed([](auto& m) { m.append(rowMessage(R::user, {})); }));
    // Without the reply the tail is the user's message, so the signature moves although nothing
    // was added.
    EXPECT_TRUE(changed([](auto& m) { m.removeLast(); }));
    EXPECT_TRUE(changed([](auto& m) { m.last().blocks.append(ChatBlock::image("i", {})); }));
    // The last two blocks stay the same here; only the number of blocks in the message drops from
    // three to two.
    EXPECT_TRUE(changed([](auto& m) { m.last().blocks.removeFirst(); }));
    // The text before the running call still counts: it grows from three characters to four.
    EXPECT_TRUE(changed([](auto& m) { m.last().blocks[1] = ChatBlock::text("b", "two!"); }));
    // Still three UTF-16 units, as in the old text, but four bytes in UTF-8 instead of three. The
    // signature has to tell the two apart.
    EXPECT_TRUE(changed([](auto& m) { m.last().blocks[1] = ChatBlock::text("b", "tw\u00e9"); }));
    EXPECT_TRUE(changed([&](auto& m) { lastCall(m)->status = ChatToolCall::Status::done; }));
    // A result that is present but empty is not the same as no result, so the signature must
    // change.
    EXPECT_TRUE(changed([&](auto& m) { lastCall(m)->resultText = QString(); }));
    EXPECT_TRUE(changed([&](auto& m) { lastCall(m)->resultText = QStringLiteral("a.txt"); }));
    // What it does not.
    EXPECT_FALSE(changed([](auto& m) { m.first().blocks[0] = ChatBlock::text("u", "another question, longer"); }));
    // An earlier block of the last message is outside the tail, even though its length changes
    // here.
    EXPECT_FALSE(changed([](auto& m) { m.last().blocks[0] = ChatBlock::text("a", "one more time"); }));
    // The same three letters in another order. The text's size counts and its letters do not, so a
    // replacement of equal size goes unnoticed.
    EXPECT_FALSE(changed([](auto& m) { m.last().blocks[1] = ChatBlock::text("b", "owt"); }));
    EXPECT_FALSE(changed([&](auto& m) { lastCall(m)->status = ChatToolCall::Status::running; }));
    // A call's summary is left out, unlike its status and its result.
    EXPECT_FALSE(changed([&](auto& m) { lastCall(m)->summary = QStringLiteral("ls -la"); }));
}

TEST(ToolRun, TitlesAndCombinedStatus) {
    using S = ChatToolCall::Status;
    // Only the first call gets the tested name and the others are called Other, so a right title
    // shows that the wording comes from the first call and the number from the length of the list.
    const auto run = [](const QString& name, int n) {
        QList<ChatToolCall> calls;
        for (int i = 0; i < n; ++i)
            calls.append(rowCall(QString::number(i), i == 0 ? name : QStringLiteral("Other")));
        return calls;
    };
    EXPECT_EQ(ToolRun::title(run("Read", 3)), "Read 3 files");
    EXPECT_EQ(ToolRun::title(run("Grep", 2)), "Ran 2 searches");
    EXPECT_EQ(ToolRun::title(run("Glob", 12)), "Ran 12 searches");
    EXPECT_EQ(ToolRun::title(run("WebFetch", 2)), "Fetched 2 pages");
    EXPECT_EQ(ToolRun::title(run("WebSearch", 2)), "Searched the web 2 times");
    // A tool without wording of its own falls back to its name and a multiplication sign with the
    // count.
    EXPECT_EQ(ToolRun::title(run("Edit", 2)), "Edit \u00D72");
    EXPECT_EQ(ToolRun::title({}), "");

    // One status stands for the whole group: running wins over failed, failed over noResult, and
    // noResult over done. The position in the list does not matter, as the mixed orders below
    // show.
    const auto status = [](std::initializer_list<S> states) {
        QList<ChatToolCall> calls;
        for (S s : states)
            calls.append(rowCall("x", "Read", {}, s));
        return ToolRun::status(calls);
    };
    EXPECT_EQ(status({S::done, S::failed, S::running}), S::running);
    EXPECT_EQ(status({S::done, S::failed, S::done}), S::failed);
    EXPECT_EQ(status({S::done, S::done}), S::done);
    EXPECT_EQ(status({S::done, S::noResult, S::done}), S::noResult);
    EXPECT_EQ(status({S::noResult, S::failed}), S::failed);
    EXPECT_EQ(status({S::noResult, S::running}), S::running);
}

TEST(ToolPresentation, Table) {
    // The expected value lists the symbol, the verb, the object and a flag, in that order. In the
    // rows below the flag is true for shell commands, run code and file searches, and false for
    // the others.
    struct Case {
        ChatToolCall call;
        ToolPresentation shown;
    };
    ChatToolCall read = rowCall("r", "Read", "src/a.cpp");
    // The path wins over the summary and is cut to its last part, so src/a.cpp is not shown but
    // a.cpp is.
    read.filePath = "/home/u/project/src/a.cpp";
    // No path is set here, so the object has to come from the summary.
    ChatToolCall write = rowCall("w", "Write", "notes.md");
    ChatToolCall edit = rowCall("e", "MultiEdit", "x");
    edit.filePath = "/p/main.cpp";
    // Names that would read as other names show every character they hold.
    ChatToolCall overridden = rowCall("o", "Read", "x");
    // U+202E turns the direction of what follows, so a screen would draw this name much like
    // reportexe.txt and hide that it ends in exe.
    overridden.filePath = "/p/report\u202Etxt.exe";
    ChatToolCall zeroWidth = rowCall("z", "Edit", "x");
    // A zero-width space has no shape of its own, so without the visible code this name would look
    // the same as ab.txt.
    zeroWidth.filePath = "/p/a\u200Bb.txt";
    ChatToolCall escape = rowCall("t", "Write", "x");
    escape.filePath = "/p/ansi\x1B[8mhidden\x1B[0m.txt";
    // Isolate marks that go around an object only when a character in it was replaced by its code.
    // They keep the direction of the name from spilling into the words around it. Ordinary
    // right-to-left letters, as in the Arabic file name below, are neither replaced nor wrapped.
    const QString fsi(QChar(0x2068)), pdi(QChar(0x2069));
    const Case cases[] = {
        {rowCall("1", "Bash", "ls -la"), {"terminal", "Ran", "ls -la", true}},
        {rowCall("1", "BashOutput", "shell 1"), {"terminal", "Ran", "shell 1", true}},
        {read, {"doc.text", "Read", "a.cpp", false}},
        {write, {"square.and.pencil", "Wrote", "notes.md", false}},
        {edit, {"pencil", "Edited", "main.cpp", false}},
        {rowCall("1", "NotebookEdit", "n.ipynb"), {"book", "Edited", "n.ipynb", false}},
        {overridden, {"doc.text", "Read", fsi + "report<U+202E>txt.exe" + pdi, false}},
        {zeroWidth, {"pencil", "Edited", fsi + "a<U+200B>b.txt" + pdi, false}},
        {escape, {"square.and.pencil", "Wrote", fsi + "ansi<U+001B>[8mhidden<U+001B>[0m.txt" + pdi, false}},
        {rowCall("1", "NotebookEdit", "n\u2067.ipynb"), {"book", "Edited", fsi + "n<U+2067>.ipynb" + pdi, false}},
        {rowCall("1", "Bash", "rm \u202Etxt.a"), {"terminal", "Ran", fsi + "rm <U+202E>txt.a" + pdi, true}},
        {rowCall("1", "Glob", "*\u00ADx"), {"magnifyingglass", "Searched for", fsi + "*<U+00AD>x" + pdi, true}},
        {rowCall("1", "Read", "\u0645\u0644\u0641.txt"), {"doc.text", "Read", "\u0645\u0644\u0641.txt", false}},
        {rowCall("1", "Grep", "TODO"), {"magnifyingglass", "Searched for", "TODO", true}},
        {rowCall("1", "Glob", "**/*.h"), {"magnifyingglass", "Searched for", "**/*.h", true}},
        {rowCall("1", "WebFetch", "https://docs.example.org/a/b?q=1"), {"globe", "Fetched", "docs.example.org", false}},
        {rowCall("1", "WebFetch", "https://b\u00fccher.example/"), {"globe", "Fetched", "xn--bcher-kva.example", false}},
        {rowCall("1", "WebFetch", "not a url"), {"globe", "Fetched", "not a url", false}},
        {rowCall("1", "WebFetch", "file:///etc/passwd"), {"globe", "Fetched", "file:///etc/passwd", false}},
        {rowCall("1", "WebSearch", "qt signals"), {"globe", "Searched the web for", "qt signals", false}},
        {rowCall("1", "web_fetch", "https://qt.io/a"), {"globe", "Fetched", "qt.io", false}},
        {rowCall("1", "web_search", "qt signals"), {"globe", "Searched the web for", "qt signals", false}},
        {rowCall("1", "bash_code_execution", "ls"), {"terminal", "Ran", "ls", true}},
        {rowCall("1", "code_execution", "print(4)"), {"terminal", "Ran", "print(4)", true}},
        {rowCall("1", "Task", "Find the failing test"), {"person.2", "Asked an agent to", "find the failing test", false}},
        {rowCall("1", "Agent", "\u00c9crire a test"), {"person.2", "Asked an agent to", "\u00e9crire a test", false}},
        {rowCall("1", "TodoWrite", "3 todos"), {"checklist", "Updated the plan", "", false}},
        {rowCall("1", "AskUserQuestion", "Which?"), {"questionmark.bubble", "Asked you", "Which?", false}},
        {rowCall("1", "mcp__files__read_text", "a.txt"), {"puzzlepiece.extension", "Read text", "a.txt", false}},
        {rowCall("1", "mcp__files__read_text", ""), {"puzzlepiece.extension", "Read text", "files", false}},
        {rowCall("1", "mcp__a__b__c", "s"), {"puzzlepiece.extension", "B c", "s", false}},
        {rowCall("1", "mcp__files", "s"), {"wrench.and.screwdriver", "mcp__files", "s", false}},
        {rowCall("1", "MCP__files__read", "s"), {"wrench.and.screwdriver", "MCP__files__read", "s", false}},
        {rowCall("1", "PowerShell", "Get-ChildItem"), {"wrench.and.screwdriver", "PowerShell", "Get-ChildItem", false}},
    };
    for (const Case& c : cases) {
        // The parts are printed on failure because several rows share a tool name or an id, and
        // the name alone would not say which one broke.
        const ToolPresentation p(c.call);
        EXPECT_EQ(p, c.shown) << c.call.name.toStdString() << ": " << p.symbol.toStdString() << " | "
                              << p.verb.toStdString() << " | " << p.object.toStdString();
    }
    // The label joins verb and object with a space even if the object is empty, hence the space at
    // the end.
    EXPECT_EQ(ToolPresentation(rowCall("1", "TodoWrite")).label(), "Updated the plan ");
}

TEST(ToolInput, ReadableInput) {
    ChatToolCall c = rowCall("1", "Grep");
    // The keys come out sorted, a to d, at both levels, whatever order they were sent in. The
    // escaped slash and the escaped letter are decoded, while an empty object or list stays on one
    // line.
    c.inputJSON = R"({"b": [1, 2.5, {}], "a": "src/a\/b \u00e9", "c": {"z": null, "y": true}, "d": []})";
    EXPECT_EQ(ToolInput::readableInput(c), "{\n"
                                           "  \"a\" : \"src/a/b \u00e9\",\n"
                                           "  \"b\" : [\n"
                                           "    1,\n"
                                           "    2.5,\n"
                                           "    {}\n"
                                           "  ],\n"
                                           "  \"c\" : {\n"
                                           "    \"y\" : true,\n"
                                           "    \"z\" : null\n"
                                           "  },\n"
                                           "  \"d\" : []\n"
                                           "}");
    // Quotes, line feeds, tabs and control characters are escaped again on the way out, so a
    // string value stays on one line and U+0001 remains visible.
    c.inputJSON = R"({"q": "say \"hi\"\n\ttab\u0001"})";
    EXPECT_EQ(ToolInput::readableInput(c), "{\n  \"q\" : \"say \\\"hi\\\"\\n\\ttab\\u0001\"\n}");
    // Input that does not parse is returned unchanged, which covers a call whose input is cut off
    // halfway.
    for (const QString& bad : {QStringLiteral("{\"a\": "), QStringLiteral("not json"), QStringLiteral("")}) {
        c.inputJSON = bad;
        EXPECT_EQ(ToolInput::readableInput(c), bad);
    }

    // A command of several lines shows whole, never the summary's first line.
    ChatToolCall bash = rowCall("2", "Bash", "cat > /tmp/x <<'EOF'");
    // The command alone is shown and the description is left out. White space at the two ends is
    // trimmed, but the line feeds inside stay, so the rm line cannot be missed.
    bash.inputJSON = R"({"command": "  cat > /tmp/x <<'EOF'\nrm -rf ~/work\nEOF\n", "description": "Write"})";
    EXPECT_EQ(ToolInput::readableInput(bash), "cat > /tmp/x <<'EOF'\nrm -rf ~/work\nEOF");
    // Valid input without a command falls back to the summary.
    bash.inputJSON = R"({"description": "no command"})";
    EXPECT_EQ(ToolInput::readableInput(bash), "cat > /tmp/x <<'EOF'");
    // For Bash, broken input also leads to the summary and not to the raw text, so with the
    // summary cleared nothing is left to show.
    bash.inputJSON = "{broken";
    bash.summary.clear();
    EXPECT_EQ(ToolInput::readableInput(bash), "");
}

TEST(ToolInput, ReadableOutputDropsTerminalEscapes) {
    // Kept apart from the text they join: a hex escape in a literal runs on through the hex digits
    // after it, so a bell written directly before the word after would swallow its first two
    // letters.
    const QString e(QChar(0x1b));
    const QString bel(QChar(0x07));
    // Colour and cursor sequences vanish, and so do titles and links, whether a bell or an escape
    // with a backslash ends them. A carriage return starts its line over, so 10%, 50%, 100% leaves
    // 100%, but one at the end of a line erases nothing. Backspace is dropped without taking the
    // letter before it, tabs and line feeds stay, and a sequence cut off at the end of the text is
    // removed.
    const struct {
        QString raw;
        QString shown;
    } cases[] = {
        {e + "[1;32mPASS" + e + "[0m src/a.test.ts\n" + e + "[2K" + e + "[1Gdone", "PASS src/a.test.ts\ndone"},
        {e + "[38;5;196mred" + e + "[39m " + e + "[?25lhidden cursor" + e + "[?25h", "red hidden cursor"},
        {e + "]0;title" + bel + "after " + e + "]8;;http://x" + e + "\\link" + e + "]8;;" + e + "\\",
         "after link"},
        {e + "(Bline" + e + "=" + e + "7" + e + "8", "line"},
        {"10%\r50%\r100%\nnext", "100%\nnext"},
        {"a\r\nb\r", "a\nb"},
        {"bell" + bel + " back" + QString(QChar(0x08)) + "\tab", "bell back\tab"},
        {"cut off " + e + "[31", "cut off "},
        {"plain text\n\tindented \u00e9", "plain text\n\tindented \u00e9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToolInput::readableOutput(c.raw), c.shown) << c.raw.toStdString();
}

TEST(TextClip, CollapsedAndExpanded) {
    // Joined without a final line feed, so n is also the number of lines that TextClip counts.
    const auto lines = [](int n) {
        QStringList all;
        for (int i = 1; i <= n; ++i)
            all << QStringLiteral("line %1").arg(i);
        return all.join('\n');
    };
    const QString twelve = lines(12);
    // The limit itself still fits: twelve lines at a limit of twelve are shown whole, and the
    // thirteenth is the first to clip.
    EXPECT_FALSE(TextClip::isClipped(twelve, 12));
    EXPECT_EQ(TextClip::shown(twelve, 12, false), twelve);

    const QString thirteen = lines(13);
    EXPECT_TRUE(TextClip::isClipped(thirteen, 12));
    EXPECT_EQ(TextClip::lineCount(thirteen), 13);
    EXPECT_EQ(TextClip::shown(thirteen, 12, false), twelve);
    EXPECT_EQ(TextClip::shown(thirteen, 12, true), thirteen);

    // A single line can clip as well, by its length: collapsed text stops at 4,000 characters
    // whatever the line limit allows.
    const QString wide(5000, QLatin1Char('x'));
    EXPECT_TRUE(TextClip::isClipped(wide, 12));
    EXPECT_EQ(TextClip::lineCount(wide), 1);
    EXPECT_EQ(TextClip::shown(wide, 12, false), wide.left(4000));

    // A final line feed counts as one more line.
    EXPECT_EQ(TextClip::lineCount(lines(12) + "\n"), 13);
    EXPECT_TRUE(TextClip::isClipped(lines(12) + "\n", 12));

    // Characters are what a person sees: a family emoji is one of them.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // One family is three emoji of two code units and two joiners, so 8 units. The whole text is
    // 300,000 characters in 2,400,000 units.
    QString emoji;
    for (int i = 0; i < 300000; ++i)
        emoji += family;
    // Expanded text has a limit too, of 200,000 characters, which is 1,600,000 units here.
    // Counting units instead would cut far too early and could split a family.
    const QString expanded = TextClip::shown(emoji, 12, true);
    EXPECT_EQ(expanded.size(), 200000 * family.size());
    EXPECT_EQ(TextClip::shown(emoji, 12, false).size(), 4000 * family.size());
    // Short in characters though long in code units: not clipped.
    EXPECT_FALSE(TextClip::isClipped(QString(family).repeated(3000), 12));

    // A character far longer than the stretch of text first looked at: an
    // accent on the 4,000th letter repeated 20,000 times ends it there.
    const QString accented = QString(3999, QLatin1Char('x')) + u'e' + QString(20000, QChar(0x0301));
    EXPECT_FALSE(TextClip::isClipped(accented, 12));
    EXPECT_EQ(TextClip::shown(accented + "yz", 12, false), accented);
    EXPECT_TRUE(TextClip::isClipped(accented + "y", 12));
}

// A text of megabytes is drawn up to its first million units or 20,000
// lines, cut after a line or between characters, then the count of the rest.
TEST(TextClip, DrawnTexts) {
    // The number in the note counts UTF-16 units, as QString::size does, and not the characters a
    // person sees.
    const QString note = QStringLiteral("\n\n\u2026 %1 more characters are not shown here.");
    // Twice 38 characters, 23 dots and the line feed make exactly 100 units.
    const QString line = QStringLiteral("A line of a hundred characters or so, ").repeated(2) + QString(23, QLatin1Char('.')) + u'\n';
    // A hundred lines more than fit into the limit of units.
    const QString lines = line.repeated(TextClip::kMostDrawnUnits / line.size() + 100);
    // With a limit of a million units and lines of 100, this is 10,000 lines less one unit:
    // 999,999. The last line feed is not kept, since the note brings its own.
    const qsizetype wholeLines = (TextClip::kMostDrawnUnits / line.size()) * line.size() - 1;
    // There is no line feed to cut after, so the text is cut exactly at the limit.
    const QString oneLine(5'000'000, QLatin1Char('w'));
    // Only 50,000 units, so here the limit on lines applies. At 20,000 lines of two units, 39,999
    // units are kept without the last line feed, and the note counts 10,001.
    const QString shortLines = QStringLiteral("a\n").repeated(25'000);
    // The emoji takes two units and the limit falls between them. The cut moves back by one unit
    // so that no half of a pair is left.
    const QString pair = QString(TextClip::kMostDrawnUnits - 1, QLatin1Char('x')) + QStringLiteral("\U0001F600tail");
    struct Case {
        QString text;
        qsizetype kept;
    };
    const Case cases[] = {
        {line, line.size()},
        {lines, wholeLines},
        {oneLine, TextClip::kMostDrawnUnits},
        {shortLines, 2 * TextClip::kMostDrawnLines - 1},
        {pair, TextClip::kMostDrawnUnits - 1},
    };
    for (const Case& c : cases) {
        const QString drawn = TextClip::drawn(c.text);
        // A text that is kept whole gets no note.
        const QString expected = c.kept == c.text.size() ? c.text : c.text.left(c.kept) + note.arg(c.text.size() - c.kept);
        EXPECT_EQ(drawn.size(), expected.size()) << c.text.size();
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts on failure, and
        // these run to a million units and more.
        EXPECT_TRUE(drawn == expected) << c.text.size();
    }
}
