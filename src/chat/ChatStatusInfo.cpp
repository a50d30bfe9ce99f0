#include "chat/ChatStatusInfo.h"

#include "attention/ClaudeUsage.h"
#include "chat/engine/ClaudeChat.h"

#include <QStringList>

#include <unicode/uchar.h>

namespace kestro {

namespace {

constexpr qint64 defaultWindow = 200'000;
constexpr qint64 largeWindow = 1'000'000;

// Whether every character has a numeric value (digits of any script,
// number forms); true for the empty text.
bool isNumeric(const QString& text) {
    for (const char32_t c : text.toUcs4()) {
        if (u_getNumericValue(UChar32(c)) == U_NO_NUMERIC_VALUE)
            return false;
    }
    return true;
}

} // namespace

ChatStatusInfo::ChatStatusInfo(const ClaudeChat& chat, const ClaudeUsage& usage)
    : ChatStatusInfo(from(chat.folder(), chat.transcript().status, chat.transcript().subagents, chat.state(),
                          chat.remoteControl(), usage.plan(), usage.session())) {}

ChatStatusInfo ChatStatusInfo::from(const QUrl& folder, const ChatSessionInfo& session,
                                    const QList<ChatSubagent>& subagents, const ClaudeChatState& state,
                                    const ChatRemoteControl& remoteControl, const std::optional<QString>& plan,
                                    const std::optional<UsageLimit>& window) {
    ChatStatusInfo info;
    info.folder = session.cwd && !session.cwd->isEmpty() ? QUrl::fromLocalFile(*session.cwd) : folder;
    info.state = state;
    info.version = session.cliVersion;
    if (session.modelName)
        info.modelName = session.modelName;
    else if (session.model)
        info.modelName = displayName(*session.model);
    info.permissionMode = session.permissionMode;
    info.effort = session.effort;
    info.contextUsed = session.contextTokens;
    if (session.contextWindow)
        info.contextWindow = session.contextWindow;
    else if (session.model)
        info.contextWindow = session.model->contains(QLatin1StringView("[1m]")) ? largeWindow : defaultWindow;
    info.contextFraction = session.contextFraction();
    info.cost = session.costUSD;
    info.subagents = subagents;
    info.remoteControl = remoteControl;
    info.plan = plan;
    if (window) {
        info.sessionUsed = window->used;
        info.sessionResetsAt = window->resetsAt;
    }
    return info;
}

QString ChatStatusInfo::tokens(qint64 count) {
    if (count >= 1'000'000) {
        const double millions = double(count) / 1'000'000;
        return QString::asprintf(count % 1'000'000 == 0 ? "%.0fM" : "%.1fM", millions);
    }
    if (count < 1'000)
        return QString::number(count);
    return QString::number(count / 1'000) + u'k';
}

QString ChatStatusInfo::displayName(const QString& model) {
    // A bracketed suffix ("[1m]") names a variant of the model, not a part
    // of its version.
    const qsizetype bracket = model.indexOf(u'[');
    QStringList parts = (bracket < 0 ? model : model.left(bracket)).toLower().split(u'-');
    if (parts.first() == u"claude")
        parts.removeFirst();
    parts.removeIf([](const QString& part) { return part.toUcs4().size() == 8 && isNumeric(part); });
    if (parts.isEmpty() || parts.first().isEmpty())
        return model;
    QString family = parts.takeFirst();
    family = family.left(1).toUpper() + family.mid(1);
    QStringList version;
    for (const QString& part : parts) {
        if (isNumeric(part))
            version.append(part);
    }
    if (version.isEmpty())
        return family;
    return family + u' ' + version.join(u'.');
}

} // namespace kestro
