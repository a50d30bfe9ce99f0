#include "chat/ChatRowItem.h"
#include "chat/LineDiff.h"
#include "chat/ToolInput.h"
#include "chat/ToolPresentation.h"
#include "chat/ToolRun.h"
#include "chat/engine/ChatProtocol.h"
#include "chat/engine/ChatTranscript.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace kestro;

namespace {

// The tool calls of a recorded or hand-written conversation, by id.
ChatTranscript capturedTranscript(const QString& file) {
    QFile stream(QStringLiteral(KESTRO_FIXTURES_DIR "/chat/") + file);
    EXPECT_TRUE(stream.open(QIODevice::ReadOnly)) << file.toStdString();
    ChatTranscript transcript;
    for (const QByteArray& line : stream.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            for (const ChatEvent& event : ChatProtocol::decode(line, false))
                transcript.apply(event);
    transcript.finishTurn();
    return transcript;
}

ChatToolCall capturedCall(const ChatTranscript& transcript, const QString& id) {
    for (const ChatMessage& message : transcript.messages)
        for (const ChatBlock& block : message.blocks)
            if (const ChatToolCall* call = block.toolCall(); call && call->id == id)
                return *call;
    ADD_FAILURE() << "no call " << id.toStdString();
    return {};
}

} // namespace

// What the cards show for the tool calls the agent really made.
TEST(ToolCaptures, CardsOfRecordedCalls) {
    using S = ChatToolCall::Status;
    const ChatToolCall write = capturedCall(capturedTranscript("write-file.stream.jsonl"), "toolu_kestro_write1");
    EXPECT_EQ(ToolPresentation(write), (ToolPresentation{"square.and.pencil", "Wrote", "NOTES.md", false}));
    EXPECT_EQ(LineDiff::stats(write.edits), (LineDiff::Stats{3, 0}));
    EXPECT_EQ(write.status, S::done);

    const ChatTranscript bash = capturedTranscript("bash-lines.stream.jsonl");
    const ChatToolCall heredoc = capturedCall(bash, "toolu_kestro_heredoc1");
    EXPECT_EQ(ToolPresentation(heredoc).object, "cat > build.sh <<'EOF'");
    EXPECT_EQ(ToolInput::readableInput(heredoc), "cat > build.sh <<'EOF'\necho building\nEOF\nsh build.sh");
    const ChatToolCall failed = capturedCall(bash, "toolu_kestro_fail1");
    EXPECT_EQ(failed.status, S::failed);
    EXPECT_TRUE(failed.resultText && failed.resultText->contains("No such file or directory"));

    // The pinned agent has no MultiEdit tool: the call fails, and its card
    // shows both edits' diff (41 rows with the separator) and the error.
    const ChatToolCall multi = capturedCall(capturedTranscript("multi-edit.stream.jsonl"), "toolu_kestro_multi1");
    EXPECT_EQ(multi.status, S::failed);
    ASSERT_EQ(multi.edits.size(), 2);
    EXPECT_EQ(LineDiff::stats(multi.edits), (LineDiff::Stats{19, 19}));

    // Four searches in one message: two groups, Grep then Glob. The pinned
    // agent offers neither tool in this setting, so every call failed.
    const ChatTranscript searches = capturedTranscript("searches.stream.jsonl");
    QList<ChatRowItem> groups;
    for (const ChatMessage& message : searches.messages)
        if (message.role == ChatMessage::Role::assistant)
            for (const ChatRowItem& row : ChatRowItem::items(message.blocks))
                if (row.tools())
                    groups.append(row);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].id(), "group-toolu_kestro_grep1");
    EXPECT_EQ(ToolRun::title(groups[0].tools()->calls), "Ran 2 searches");
    EXPECT_EQ(ToolRun::title(groups[1].tools()->calls), "Ran 2 searches");
    EXPECT_EQ(ToolRun::status(groups[1].tools()->calls), S::failed);

    // Hand-written: what the recordings lack.
    const ChatTranscript written = capturedTranscript("handwritten-tools.jsonl");
    EXPECT_EQ(ToolPresentation(capturedCall(written, "toolu_tools_fetch")).object, "docs.example.org");
    EXPECT_EQ(ToolPresentation(capturedCall(written, "toolu_tools_search")).verb, "Searched the web for");
    const ChatToolCall mcp = capturedCall(written, "toolu_tools_mcp");
    EXPECT_EQ(ToolPresentation(mcp), (ToolPresentation{"puzzlepiece.extension", "Take screenshot", "Build", false}));
    EXPECT_EQ(mcp.resultImages.size(), 2);
}
