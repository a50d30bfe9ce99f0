#pragma once

#include "chat/ChatMedia.h"
#include "chat/engine/ChatMessage.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

namespace kestro::ChatMediaExtractor {

// Finding the media of one assistant message, and the pure helpers the
// cards share. Everything here is free of state (the patterns and sets are
// built once, thread-safely) and may run on any thread; `resolve` asks the
// file system once per file candidate and never the network.

// The lowercase extensions, without the dot, of each kind of file.
const QSet<QString>& imageExtensions();
const QSet<QString>& videoExtensions();
const QSet<QString>& audioExtensions();
const QSet<QString>& pageExtensions();
// Video and audio formats that play in a web view instead of the native
// player.
const QSet<QString>& webOnlyExtensions();
// Every media extension and "svg", longest first, joined with "|".
const QString& mediaExtensionPattern();

// A piece of message text (a link target, a path, a URL) as something to
// show: a web URL with a host, or the file URL of an existing file that is
// not a folder. A relative path is taken in `folder` (a local path); none
// when there is no folder.
std::optional<QUrl> resolve(const QString& text, const QString& folder);
// The URL as given when something that is not a folder is at its path.
std::optional<QUrl> existing(const QUrl& fileURL);
// How the URL is shown; none when it is no media of its own.
std::optional<ChatMedia::Kind> kind(const QUrl& url);
// The embeddable player of a video-site page, carrying only the video's id.
std::optional<QUrl> embedURL(const QUrl& url);
// 64-bit FNV-1a of the UTF-8 bytes, in lowercase hexadecimal without
// leading zeros.
QString stableHash(const QString& text);
// `text` percent-decoded, or none when an escape is not valid or the bytes
// are not UTF-8.
std::optional<QString> percentDecoded(const QString& text);

// One scannable piece of a message.
struct TextSource {
    QString text;
    bool operator==(const TextSource&) const = default;
};
struct WrittenFile {
    QString path;
    bool operator==(const WrittenFile&) const = default;
};
using Source = std::variant<TextSource, WrittenFile>;

// One thing in a text that may be media.
struct Markup {
    ChatMedia::Kind kind = ChatMedia::Kind::html;
    QString text;
    bool operator==(const Markup&) const = default;
};
struct Image {
    QString alt;
    QString target;
    bool operator==(const Image&) const = default;
};
struct Link {
    QString target;
    bool operator==(const Link&) const = default;
};
using Candidate = std::variant<Markup, Image, Link>;

// The media of a message in reading order, without repeats: its text
// blocks and the files its "Write" and "NotebookEdit" calls wrote.
QList<ChatMedia> media(const ChatMessage& message, const QString& folder);
QList<ChatMedia> media(const QList<Source>& sources, const QString& messageID, const QString& folder);
// The candidates of a text in reading order: fenced illustrations,
// markdown images and links, inline code, web URLs and bare paths, none
// found again inside an earlier one.
QList<Candidate> candidates(const QString& text);

// The candidates of a text with where each starts, and how much of the text
// is settled: a line start such that the candidates of the text with
// anything added at its end are those found before it, then those of the
// added-to text from it on, read alone. No candidate spans it, and no
// fence or link before it is left open for a later line to close. A text
// growing at its end (a reply streaming in) is thus read again only from
// there.
struct TextScan {
    QList<std::pair<qsizetype, Candidate>> found;
    qsizetype settled = 0;
};
// `budgetLength` is the whole text's length when `text` is the end of a
// longer text from its settled point, so that each search has the budget
// it would have in the whole.
TextScan scan(const QString& text, qsizetype budgetLength = 0);

// A candidate or a written file as an item to show, with the key that
// finds it again among the message's items.
struct Resolved {
    QString key;
    ChatMedia item;
    bool operator==(const Resolved&) const = default;
};
std::optional<Resolved> resolved(const Candidate& candidate, const QString& folder);
std::optional<Resolved> resolvedFile(const QString& path, const QString& folder);

// A message's items in the order added, each key once, with its id.
class MediaList {
public:
    explicit MediaList(QString messageID) : m_messageID(std::move(messageID)) {}
    void add(const Resolved& item);
    void add(const std::optional<Resolved>& item) {
        if (item)
            add(*item);
    }
    const QList<ChatMedia>& items() const { return m_items; }

private:
    QString m_messageID;
    QSet<QString> m_seen;
    QList<ChatMedia> m_items;
};

// The path a tool wrote: "file_path" of its input, else "notebook_path".
std::optional<QString> filePath(const QString& inputJSON);

} // namespace kestro::ChatMediaExtractor
