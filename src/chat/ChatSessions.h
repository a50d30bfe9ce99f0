#pragma once

#include "chat/ChatPastSession.h"
#include "platform/ClaudeSessionID.h"

#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace kestro {

// The earlier conversations of a project folder, read from the agent's own
// transcripts (one "<session id>.jsonl" per session in a folder per project
// under ~/.claude/projects). Reads only; touches no shared state, so it runs
// on any thread, and it blocks on files, so never on the main thread.
namespace ChatSessions {

// How much of each end of a transcript is read for its title.
constexpr qint64 titleBytes = 256 * 1024;

// The transcript folder of `folder` inside `projects`, named as the agent
// names it: from the folder's real path, every UTF-16 unit that is not an
// ASCII letter or digit made "-", a name over 200 units cut to 200 and
// followed by "-" and the base-36 absolute value of the path's 32-bit
// string hash (h = 31h + unit).
QString directory(const QString& folder, const QString& projects);

// The titled sessions of `folder`, newest first, at most `limit`; those in
// `excluding` and files not named after a session id are left out.
QList<ChatPastSession> list(const QString& folder, const QString& projects, const QSet<ClaudeSessionID>& excluding,
                            int limit);

// The title of the transcript at `file`, from at most its first and its last
// `titleBytes`; none when it has none or cannot be read.
std::optional<QString> title(const QString& file);

// The title found in the head and the tail of a transcript: its last custom
// title, else its last automatic title, else the title of its first prompt.
std::optional<QString> title(QByteArrayView head, QByteArrayView tail);

} // namespace ChatSessions
} // namespace kestro
