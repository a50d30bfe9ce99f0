#include "chat/ChatRowItem.h"

#include "chat/ToolRun.h"

namespace kestro {

QString ChatRowItem::id() const {
    if (const Tools* run = tools())
        return run->id;
    return std::get<ChatBlock>(value).id();
}

QList<ChatRowItem> ChatRowItem::items(const QList<ChatBlock>& blocks) {
    QList<ChatRowItem> rows;
    QList<ChatToolCall> run;
    const auto flush = [&] {
        if (run.size() == 1)
            rows.append(ChatRowItem{ChatBlock::tool(run.first())});
        else if (run.size() > 1)
            rows.append(ChatRowItem{Tools{QStringLiteral("group-") + run.first().id, run}});
        run.clear();
    };
    for (const ChatBlock& block : blocks) {
        const ChatToolCall* call = block.toolCall();
        if (call && ToolRun::foldable().contains(call->name)) {
            if (!run.isEmpty() && run.first().name != call->name)
                flush();
            run.append(*call);
            continue;
        }
        flush();
        rows.append(ChatRowItem{block});
    }
    flush();
    return rows;
}

} // namespace kestro
