#include "console/ClaudeLauncher.h"

#include "attention/ClaudeAttention.h"
#include "attention/Demo.h"
#include "attention/StatusLineTap.h"
#include "browser/BrowserControl.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "spaces/Shared.h"

#include <QDir>
#include <QFileInfo>

namespace kestro::ClaudeLauncher {

namespace {

// Spaces, tabs and other horizontal white space; line ends are kept.
bool isBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

QString trimmedOfBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// The "claudeCommand" string of the shared suite, else of this bundle's own
// settings.
std::optional<QString> storedClaudeCommand() {
    const QString key = QStringLiteral("claudeCommand");
    QString command = Shared::defaults().string(key);
    if (command.isNull())
        command = Defaults::standard().string(key);
    return command.isNull() ? std::nullopt : std::optional<QString>(command);
}

} // namespace

Sources Sources::live() {
    return Sources{
        storedClaudeCommand,
        Demo::isActive,
        StatusLineTap::flag,
        BrowserControl::mcpConfigArgument,
        [] { ClaudeAttention::installHooks(true); },
    };
}

QString baseCommand(const std::optional<QString>& setting) {
    if (!setting)
        return defaultBaseCommand;
    const QString trimmed = trimmedOfBlanks(*setting);
    return trimmed.isEmpty() ? defaultBaseCommand : trimmed;
}

QString baseCommand() { return baseCommand(storedClaudeCommand()); }

bool hasTranscript(const ClaudeSessionID& session) {
    const QDir projects(Paths::home() + QStringLiteral("/.claude/projects"));
    if (!projects.exists())
        return false;
    const QString fileName = session.key() + QStringLiteral(".jsonl");
    const QStringList entries = projects.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                   QDir::NoSort);
    for (const QString& entry : entries) {
        if (QFileInfo::exists(projects.filePath(entry) + u'/' + fileName))
            return true;
    }
    return false;
}

QString command(const ClaudeSessionID& session, const Sources& sources) {
    sources.askForHooks();
    const QString base = baseCommand(sources.claudeCommandSetting());
    QString settings;
    if (sources.demoActive())
        settings = base.contains(QStringLiteral("--settings")) ? QString() : demoSettings;
    else
        settings = sources.statusLineFlag(base);
    return base + settings + sources.mcpConfigArgument() +
           (hasTranscript(session) ? QStringLiteral(" --resume ") : QStringLiteral(" --session-id ")) + session.key();
}

QString command(const ClaudeSessionID& session) { return command(session, Sources::live()); }

} // namespace kestro::ClaudeLauncher
