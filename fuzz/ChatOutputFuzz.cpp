// libFuzzer target for what the agent writes to the chat: any byte stream,
// read in pieces of any size, goes through the line reader, the decoding
// into events and the transcript those events build, and every text and
// tool call of the transcript is then read the way the chat's views read
// it: markdown blocks (also as a streaming reply parses them, resumed at
// where a shorter text left off), inline markup, a tool's header, input,
// output, diff and clipped text, and the media a message shows. None of it
// may crash, hang or trip a sanitizer, and a resumed parse must give the
// blocks of a whole one.
//
// The first four bytes of an input seed the choice of pieces, of where a
// reply is cut while it streams, and whether the bytes are read as the live
// output, as a stored session file or as the text of a reply and of a tool
// call; the rest is what the agent writes. So a recorded stream with four
// bytes in front is a seed.
#include "FuzzChoices.h"
#include "chat/ChatInline.h"
#include "chat/ChatMediaExtractor.h"
#include "chat/LineDiff.h"
#include "chat/MarkdownParser.h"
#include "chat/TextClip.h"
#include "chat/ToolInput.h"
#include "chat/ToolPresentation.h"
#include "chat/engine/ChatLineReader.h"
#include "chat/engine/ChatOutputReader.h"
#include "chat/engine/ChatProtocol.h"
#include "chat/engine/ChatTranscript.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kestro;

namespace {

void readInline(const QString& text) {
    const ChatInline::Markup markup = ChatInline::parse(text);
    qsizetype end = 0;
    for (const ChatInline::Run& run : markup.runs) {
        if (run.start != end || run.length < 0 || run.start + run.length > markup.text.size())
            std::abort();
        end = run.start + run.length;
    }
    if (!markup.runs.isEmpty() && end != markup.text.size())
        std::abort();
}

void readBlocks(const QList<MarkdownBlock>& blocks) {
    for (const MarkdownBlock& block : blocks) {
        if (auto* p = block.as<MarkdownBlock::Paragraph>())
            readInline(p->text);
        else if (auto* h = block.as<MarkdownBlock::Heading>())
            readInline(h->text);
        else if (auto* q = block.as<MarkdownBlock::Quote>())
            readInline(q->text);
        else if (auto* l = block.as<MarkdownBlock::List>()) {
            for (const MarkdownBlock::ListItem& item : l->items)
                readInline(item.text);
        } else if (auto* t = block.as<MarkdownBlock::Table>()) {
            for (const QString& cell : t->header)
                readInline(cell);
            for (const QStringList& row : t->rows)
                for (const QString& cell : row)
                    readInline(cell);
        }
    }
}

// A reply as the view parses it while it streams: first a prefix, then the
// whole text from where the prefix's parse may resume.
void readMarkdown(const QString& text, FuzzChoices& choices) {
    MarkdownParser::Resume whole;
    const QList<MarkdownBlock> blocks = MarkdownParser::blocks(text, whole);
    readBlocks(blocks);

    MarkdownParser::Resume resume;
    const QString prefix = text.left(choices.below(text.size() + 1));
    const QList<MarkdownBlock> early = MarkdownParser::blocks(prefix, resume);
    if (resume.offset <= 0)
        return;
    if (resume.count > early.size() || resume.offset > prefix.size())
        std::abort();
    QList<MarkdownBlock> resumed = early.first(resume.count);
    MarkdownParser::Resume next;
    if (resume.tableRows || resume.listItems) {
        if (resume.count >= early.size())
            std::abort();
        auto open = MarkdownParser::reopened(early[resume.count], resume);
        if (!open)
            std::abort();
        resumed.append(MarkdownParser::resumed(QStringView(text).mid(resume.offset), std::move(*open), next));
    } else {
        resumed.append(MarkdownParser::blocks(QStringView(text).mid(resume.offset), next));
    }
    if (resumed != blocks)
        std::abort();
}

void readCall(const ChatToolCall& call) {
    (void)ToolPresentation(call).label();
    (void)ToolInput::readableInput(call);
    if (call.resultText) {
        const QString output = ToolInput::readableOutput(*call.resultText);
        (void)TextClip::isClipped(output, 12);
        (void)TextClip::shown(output, 12, false);
        (void)TextClip::shown(output, 12, true);
    }
    (void)LineDiff::stats(call.edits);
    for (const ChatEdit& edit : call.edits)
        (void)LineDiff::lines(edit.old, edit.new_);
    (void)ChatMediaExtractor::filePath(call.inputJSON);
}

void readTranscript(const ChatTranscript& transcript, FuzzChoices& choices, int depth = 0) {
    for (const ChatMessage& message : transcript.messages) {
        for (const ChatBlock& block : message.blocks) {
            if (auto* text = block.as<ChatBlock::Text>()) {
                if (message.role == ChatMessage::Role::assistant)
                    readMarkdown(text->text, choices);
                else
                    readInline(text->text);
                (void)ChatMediaExtractor::candidates(text->text);
            } else if (auto* thinking = block.as<ChatBlock::Thinking>()) {
                readMarkdown(thinking->text, choices);
                (void)TextClip::shown(thinking->text, 12, false);
            } else if (const ChatToolCall* call = block.toolCall()) {
                readCall(*call);
            }
        }
        // No folder: relative paths are not looked up, absolute ones are.
        (void)ChatMediaExtractor::media(message, QString());
    }
    if (depth < 4) {
        for (const ChatTranscript& child : transcript.children)
            readTranscript(child, choices, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    // A line that is not JSON is logged; the fuzzer makes millions.
    QLoggingCategory::setFilterRules(QStringLiteral("*.warning=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < FuzzChoices::seedSize)
        return 0;
    FuzzChoices choices(data);
    const QByteArray bytes(reinterpret_cast<const char*>(data + FuzzChoices::seedSize),
                           qsizetype(size - FuzzChoices::seedSize));

    ChatTranscript transcript;
    switch (choices.below(4)) {
    case 0: {
        // A stored session file, as a chat that opens on it replays it.
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        transcript = ChatProtocol::replay(buffer, 64 * 1024);
        break;
    }
    case 1: {
        // The text of one reply and of one tool call, as it would stand in
        // the JSON: the parsers of what the chat shows, reached directly.
        const QString text = QString::fromUtf8(bytes);
        ChatMessage message;
        message.id = QStringLiteral("m");
        message.blocks.append(ChatBlock::text(QStringLiteral("m-0"), text));
        ChatToolCall call;
        call.id = QStringLiteral("t");
        call.name = QStringLiteral("Edit");
        call.inputJSON = text;
        call.resultText = text;
        const qsizetype half = choices.below(text.size() + 1);
        call.edits.append(ChatEdit{text.left(half), text.mid(half)});
        message.blocks.append(ChatBlock::tool(call));
        transcript.messages.append(message);
        break;
    }
    default: {
        // The live output, read in pieces as the pipe hands them over.
        transcript.recordChanges(true);
        ChatLineReader reader;
        qsizetype at = 0;
        QList<ChatEvent> events;
        while (at < bytes.size()) {
            const qsizetype piece = 1 + choices.below(choices.below(4) == 0 ? 8 : 4096);
            events.append(ChatOutputReader::decode(reader.feed(bytes.mid(at, piece))));
            at += piece;
        }
        events.append(ChatOutputReader::decode(reader.finish()));
        for (ChatEvent& event : events) {
            if (auto* permission = event.as<ChatEvent::Permission>())
                (void)ChatProtocol::summary(permission->tool, permission->input);
            transcript.apply(std::move(event));
            (void)transcript.takeChange();
        }
        transcript.finishTurn();
    }
    }
    readTranscript(transcript, choices);
    return 0;
}
