#include "chat/ToolRun.h"

namespace kestro::ToolRun {

const QSet<QString>& foldable() {
    static const QSet<QString> names{QStringLiteral("Read"), QStringLiteral("Grep"), QStringLiteral("Glob"),
                                     QStringLiteral("WebFetch"), QStringLiteral("WebSearch")};
    return names;
}

QString title(const QList<ChatToolCall>& calls) {
    if (calls.isEmpty())
        return {};
    const QString& name = calls.first().name;
    const QString n = QString::number(calls.size());
    if (name == QLatin1String("Read"))
        return QStringLiteral("Read ") + n + QStringLiteral(" files");
    if (name == QLatin1String("Grep") || name == QLatin1String("Glob"))
        return QStringLiteral("Ran ") + n + QStringLiteral(" searches");
    if (name == QLatin1String("WebFetch"))
        return QStringLiteral("Fetched ") + n + QStringLiteral(" pages");
    if (name == QLatin1String("WebSearch"))
        return QStringLiteral("Searched the web ") + n + QStringLiteral(" times");
    return name + QStringLiteral(" \u00D7") + n;
}

ChatToolCall::Status status(const QList<ChatToolCall>& calls) {
    bool failed = false;
    bool unanswered = false;
    for (const ChatToolCall& call : calls) {
        if (call.status == ChatToolCall::Status::running)
            return ChatToolCall::Status::running;
        failed = failed || call.status == ChatToolCall::Status::failed;
        unanswered = unanswered || call.status == ChatToolCall::Status::noResult;
    }
    if (failed)
        return ChatToolCall::Status::failed;
    return unanswered ? ChatToolCall::Status::noResult : ChatToolCall::Status::done;
}

} // namespace kestro::ToolRun
