#include "chat/ChatMediaExtractor.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QStringList>
#include <QtGlobal>

#include <unicode/regex.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

namespace kestro::ChatMediaExtractor {

namespace {

const QString kYouTubeWebHost = QStringLiteral("youtube.com");
const QString kYouTubePrivateHost = QStringLiteral("youtube-nocookie.com");
const QString kYouTubeShortHost = QStringLiteral("youtu.be");
const QString kVimeoHost = QStringLiteral("vimeo.com");
const QString kYouTubePlayer = QStringLiteral("https://www.youtube.com/embed/");
const QString kVimeoPlayer = QStringLiteral("https://player.vimeo.com/video/");

// One of the scan's patterns, compiled once for the process. A compiled ICU
// pattern is immutable; each scan makes its own matcher from it, so scans
// may run on several threads at once.
class MediaPattern {
public:
    MediaPattern(const QString& source, uint32_t flags) {
        UErrorCode status = U_ZERO_ERROR;
        UParseError where{};
        const icu::UnicodeString text(false, reinterpret_cast<const UChar*>(source.utf16()), int32_t(source.size()));
        m_pattern.reset(icu::RegexPattern::compile(text, flags, where, status));
        if (U_FAILURE(status))
            qFatal("Media pattern does not compile at %d: %s", where.offset, qPrintable(source));
    }

    // Calls `onMatch` with the matcher for every match in `text`, left to
    // right, without overlap; false when a search ran out of its budget.
    //
    // Some texts make a pattern read a long stretch again from each of many
    // starts, which costs the square of the text: a link's "](" before a
    // target that never closes, written again and again, or fence marks that
    // are never closed. So every search has a budget of the engine's steps,
    // twice what a text that holds a match needs (the most is a fence's
    // body, about one unit of the budget in 4,000 characters); a search that
    // runs out ends the scan with this pattern, keeping what it found.
    //
    // `budgetLength` is the length of the whole text when `text` is its
    // unsettled end, so that the end has the budget the whole would have.
    template <typename OnMatch>
    bool forEachMatch(const QString& text, qsizetype budgetLength, OnMatch&& onMatch) const {
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString alias(false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
        std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->matcher(alias, status));
        if (U_FAILURE(status))
            return true;
        matcher->setTimeLimit(int32_t(64 + std::max(budgetLength, text.size()) / 2048), status);
        while (matcher->find(status) && U_SUCCESS(status))
            onMatch(*matcher);
        return status != U_REGEX_TIME_OUT;
    }

    // Whether the pattern matches all of text[from, to).
    bool matchesWhole(const QString& text, qsizetype from, qsizetype to) const {
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString alias(false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
        std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->matcher(alias, status));
        if (U_FAILURE(status))
            return false;
        matcher->region(int32_t(from), int32_t(to), status);
        matcher->setTimeLimit(int32_t(64 + (to - from) / 2048), status);
        const bool matched = matcher->matches(status);
        // One that ran out of its budget counts as a match: the answer that
        // settles less.
        return matched || status == U_REGEX_TIME_OUT;
    }

private:
    std::unique_ptr<icu::RegexPattern> m_pattern;
};

// A capture group's text in the last match; empty when it took no part.
QString mediaGroup(icu::RegexMatcher& matcher, const QString& text, int group) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t start = matcher.start(group, status);
    const int32_t end = matcher.end(group, status);
    if (U_FAILURE(status) || start < 0)
        return {};
    return text.mid(start, end - start);
}

struct MediaPatterns {
    MediaPattern fence{QStringLiteral("^[ \\t]*(`{3,}|~{3,})[ \\t]*([\\w+.-]*)[^\\n]*\\n(.*?)\\n?^[ \\t]*\\1[ \\t]*$"),
                       UREGEX_DOTALL | UREGEX_MULTILINE};
    MediaPattern markdownImage{
        QStringLiteral("!\\[([^\\]\\n]*)\\]\\(\\s*(<[^>\\n]+>|[^)\\s]+)(?:\\s+[\"'][^)\\n]*[\"'])?\\s*\\)"), 0};
    MediaPattern markdownLink{
        QStringLiteral("\\[([^\\]\\n]*)\\]\\(\\s*(<[^>\\n]+>|[^)\\s]+)(?:\\s+[\"'][^)\\n]*[\"'])?\\s*\\)"), 0};
    MediaPattern inlineCode{QStringLiteral("`([^`\\n]+)`"), 0};
    MediaPattern webURL{QStringLiteral("\\b(?:https?|file)://[^\\s<>\"'`\\[\\]()]+"), UREGEX_CASE_INSENSITIVE};
    // What may follow a link's "](" up to the end of a line when the link
    // goes on below: the target and title that the two link patterns take,
    // each on its line, with the white space between them.
    MediaPattern openLinkEnd{
        QStringLiteral("\\s*(?:(?:<[^>\\n]+>|[^)\\s]+)(?:\\s+[\"'][^)\\n]*[\"'])?\\s*)?"), 0};
    MediaPattern barePath{QStringLiteral("(?<![\\w/.~@%+-])((?:~/|\\.{1,2}/|/)?(?:[\\w@%+.,-]+/)*[\\w@%+,-][\\w@%+.,-]*\\.(?:") +
                              mediaExtensionPattern() + QStringLiteral("))(?![\\w/-])"),
                          UREGEX_CASE_INSENSITIVE};
};

const MediaPatterns& mediaPatterns() {
    static const MediaPatterns compiled;
    return compiled;
}

QString mediaHost(const QUrl& url) { return url.host(QUrl::FullyEncoded).toLower(); }

bool isHostOrSubdomain(const QString& host, const QString& of) {
    return host == of || host.endsWith(QLatin1Char('.') + of);
}

// The path's components without the root, decoded, as a file system would
// list them (empty ones between doubled slashes dropped).
QStringList mediaPathParts(const QUrl& url) {
    return url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QString mediaFileName(const QUrl& url) {
    const QString path = url.path(QUrl::FullyDecoded);
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!parts.isEmpty())
        return parts.last();
    return path.isEmpty() ? QString() : QStringLiteral("/");
}

QString mediaExtension(const QUrl& url) {
    const QString name = mediaFileName(url);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1).toLower() : QString();
}

// The value of the first query item named "v"; none without one or without
// a value.
std::optional<QString> watchID(const QUrl& url) {
    const QStringList items = url.query(QUrl::FullyEncoded).split(QLatin1Char('&'));
    for (const QString& item : items) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        const QString name = QUrl::fromPercentEncoding(item.left(equals < 0 ? item.size() : equals).toUtf8());
        if (name != QLatin1String("v"))
            continue;
        if (equals < 0)
            return std::nullopt;
        QByteArray value = item.mid(equals + 1).toUtf8();
        value.replace('+', ' ');
        return QUrl::fromPercentEncoding(value);
    }
    return std::nullopt;
}

bool isAllNumeric(const QString& text) {
    const QList<uint> codePoints = text.toUcs4();
    return !codePoints.isEmpty() &&
           std::all_of(codePoints.begin(), codePoints.end(), [](uint c) { return QChar::isNumber(char32_t(c)); });
}

std::optional<QUrl> mediaPlayerURL(const QString& prefix, const QString& id) {
    if (id.isEmpty())
        return std::nullopt;
    const QUrl url(prefix + id, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString mediaKey(const QUrl& url) { return url.toString(QUrl::FullyEncoded); }

QString derivedCaption(const QUrl& url) {
    if (embedURL(url))
        return mediaHost(url).contains(QLatin1String("vimeo")) ? QStringLiteral("Vimeo") : QStringLiteral("YouTube");
    return mediaFileName(url);
}

QUrl standardisedFile(const QString& path) { return QUrl::fromLocalFile(QDir::cleanPath(path)); }

bool isTrailingPunctuation(QChar c) {
    static const QString punctuation = QStringLiteral(".,;:!?'\"");
    return punctuation.contains(c);
}

// Whether a dot in the text is followed by a media file's extension, in
// any case: a bare path needs one. A plain scan, so that prose without a
// file name in it (a reply streaming in, most of the time) is not searched
// with the path pattern, and never misses a text the pattern could match.
bool mayNameMediaFile(const QString& text) {
    static const QStringList extensions = mediaExtensionPattern().split(QLatin1Char('|'));
    for (qsizetype dot = text.indexOf(QLatin1Char('.')); dot >= 0; dot = text.indexOf(QLatin1Char('.'), dot + 1)) {
        const QStringView after = QStringView(text).mid(dot + 1);
        for (const QString& extension : extensions)
            if (after.startsWith(extension, Qt::CaseInsensitive))
                return true;
    }
    return false;
}

void blankMatch(QString& working, int32_t start, int32_t end) {
    std::fill(working.begin() + start, working.begin() + end, QLatin1Char(' '));
}

} // namespace

const QSet<QString>& imageExtensions() {
    static const QSet<QString> set{"png", "jpg", "jpeg", "gif", "webp", "heic"};
    return set;
}

const QSet<QString>& videoExtensions() {
    static const QSet<QString> set{"mp4", "mov", "m4v", "webm"};
    return set;
}

const QSet<QString>& audioExtensions() {
    static const QSet<QString> set{"mp3", "m4a", "wav", "aiff", "aif", "aac", "ogg", "flac"};
    return set;
}

const QSet<QString>& pageExtensions() {
    static const QSet<QString> set{"html", "htm"};
    return set;
}

const QSet<QString>& webOnlyExtensions() {
    static const QSet<QString> set{"webm", "ogg"};
    return set;
}

const QString& mediaExtensionPattern() {
    static const QString pattern = [] {
        QSet<QString> all = imageExtensions() | videoExtensions() | audioExtensions() | pageExtensions();
        all.insert(QStringLiteral("svg"));
        QStringList list(all.begin(), all.end());
        // Longest first, so that "jpeg" and "html" win over "jpe…" and "htm";
        // alphabetical within one length, for the same pattern in every run.
        std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
            return a.size() != b.size() ? a.size() > b.size() : a < b;
        });
        return list.join(QLatin1Char('|'));
    }();
    return pattern;
}

std::optional<QString> percentDecoded(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '%') {
            bytes.append(utf8[i]);
            continue;
        }
        if (i + 2 >= utf8.size() || !isxdigit(uchar(utf8[i + 1])) || !isxdigit(uchar(utf8[i + 2])))
            return std::nullopt;
        bytes.append(char(QByteArray::fromHex(utf8.mid(i + 1, 2)).at(0)));
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

std::optional<QUrl> existing(const QUrl& fileURL) {
    const QByteArray path = QFile::encodeName(fileURL.toLocalFile());
    struct stat info {};
    if (path.isEmpty() || ::stat(path.constData(), &info) != 0 || S_ISDIR(info.st_mode))
        return std::nullopt;
    return fileURL;
}

std::optional<QUrl> resolve(const QString& given, const QString& folder) {
    QString text = given.trimmed();
    if (text.size() >= 2 && text.startsWith(QLatin1Char('<')) && text.endsWith(QLatin1Char('>')))
        text = text.mid(1, text.size() - 2);
    while (!text.isEmpty() && isTrailingPunctuation(text.back()))
        text.chop(1);
    if (text.isEmpty())
        return std::nullopt;

    const QUrl url(text, QUrl::TolerantMode);
    if (url.isValid() && !url.scheme().isEmpty()) {
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            return url.host().isEmpty() ? std::nullopt : std::optional<QUrl>(url);
        if (scheme == QLatin1String("file")) {
            const QString path = url.path(QUrl::FullyDecoded);
            if (!path.startsWith(QLatin1Char('/')))
                return std::nullopt;
            return existing(standardisedFile(path));
        }
        return std::nullopt;
    }

    QString path = text;
    if (path.contains(QLatin1Char('%')))
        path = percentDecoded(path).value_or(path);
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    else if (!path.startsWith(QLatin1Char('/'))) {
        if (folder.isEmpty())
            return std::nullopt;
        path = folder + QLatin1Char('/') + path;
    }
    return existing(standardisedFile(path));
}

std::optional<QUrl> embedURL(const QUrl& url) {
    const QString host = mediaHost(url);
    if (host.isEmpty())
        return std::nullopt;
    const QStringList parts = mediaPathParts(url);
    if (host == kYouTubeShortHost) {
        if (parts.isEmpty())
            return std::nullopt;
        return mediaPlayerURL(kYouTubePlayer, parts.first());
    }
    if (isHostOrSubdomain(host, kYouTubeWebHost) || isHostOrSubdomain(host, kYouTubePrivateHost)) {
        if (parts.isEmpty())
            return std::nullopt;
        const QString& first = parts.first();
        if (first == QLatin1String("watch")) {
            const std::optional<QString> id = watchID(url);
            return id ? mediaPlayerURL(kYouTubePlayer, *id) : std::nullopt;
        }
        static const QStringList withID{"embed", "shorts", "live", "v"};
        if (withID.contains(first) && parts.size() >= 2)
            return mediaPlayerURL(kYouTubePlayer, parts.at(1));
        return std::nullopt;
    }
    if (isHostOrSubdomain(host, kVimeoHost)) {
        for (auto part = parts.crbegin(); part != parts.crend(); ++part)
            if (isAllNumeric(*part))
                return mediaPlayerURL(kVimeoPlayer, *part);
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ChatMedia::Kind> kind(const QUrl& url) {
    if (embedURL(url))
        return ChatMedia::Kind::video;
    const QString extension = mediaExtension(url);
    if (imageExtensions().contains(extension))
        return ChatMedia::Kind::image;
    if (extension == QLatin1String("svg"))
        return ChatMedia::Kind::svg;
    if (videoExtensions().contains(extension))
        return ChatMedia::Kind::video;
    if (audioExtensions().contains(extension))
        return ChatMedia::Kind::audio;
    if (pageExtensions().contains(extension) && url.isLocalFile())
        return ChatMedia::Kind::html;
    return std::nullopt;
}

QString stableHash(const QString& text) {
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : text.toUtf8()) {
        hash ^= quint64(uchar(byte));
        hash *= 0x100000001b3ULL;
    }
    return QString::number(hash, 16);
}

std::optional<QString> filePath(const QString& inputJSON) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(inputJSON.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject input = document.object();
    const QJsonValue value = input.contains(QLatin1String("file_path")) ? input.value(QLatin1String("file_path"))
                                                                        : input.value(QLatin1String("notebook_path"));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

namespace {

// The ends of the matches that span a line break: the only ones a line
// start can fall inside.
struct Span {
    qsizetype start = 0;
    qsizetype end = 0;
};

// Whether only spaces and tabs stand between `at` and the start of its
// line, by any of the breaks that ICU's line anchors know.
bool startsLine(const QString& text, qsizetype at) {
    while (at > 0 && (text.at(at - 1) == QLatin1Char(' ') || text.at(at - 1) == QLatin1Char('\t')))
        --at;
    if (at == 0)
        return true;
    const char16_t before = text.at(at - 1).unicode();
    return (before >= 0x0a && before <= 0x0d) || before == 0x85 || before == 0x2028 || before == 0x2029;
}

bool isBlankLine(const QString& text, qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i)
        if (!text.at(i).isSpace())
            return false;
    return true;
}

// The start of a link's "](" in `text` before the line start `cut` from
// which the link could still go on past `cut`, or -1. Only white space may
// cross a line break inside a link, around a target and a title that each
// stand on one line, so such a "](" stands on one of the last three lines
// before `cut` that hold more than white space.
qsizetype openLinkBefore(const QString& text, qsizetype cut) {
    const MediaPattern& end = mediaPatterns().openLinkEnd;
    qsizetype from = cut;
    for (int lines = 0; lines < 3 && from > 0;) {
        const qsizetype lineStart = from < 2 ? 0 : text.lastIndexOf(QLatin1Char('\n'), from - 2) + 1;
        if (!isBlankLine(text, lineStart, from))
            ++lines;
        from = lineStart;
    }
    for (qsizetype at = text.indexOf(QLatin1String("]("), from); at >= 0 && at < cut;
         at = text.indexOf(QLatin1String("]("), at + 1))
        if (end.matchesWhole(text, at + 2, cut))
            return at;
    return -1;
}

} // namespace

TextScan scan(const QString& text, qsizetype budgetLength) {
    const MediaPatterns& p = mediaPatterns();
    TextScan scanned;
    std::vector<std::pair<int32_t, Candidate>> found;
    QString working = text;
    // What settles the text: the matches that span lines, where the first
    // fence that a later line could still close or widen starts, the text
    // as the link patterns read it, and whether every search kept within
    // its budget.
    std::vector<Span> spans;
    qsizetype openFence = text.size();
    QString beforeImages;
    QString beforeLinks;
    bool withinBudget = true;

    // Every pass matches the copy as the earlier passes left it, then blanks
    // what it matched, one space per UTF-16 unit, so positions stay put.
    // Each pattern needs a few characters that blanking never makes: a text
    // without them is not searched with it.
    const auto pass = [&](bool worth, const MediaPattern& pattern, const auto& take) {
        if (!worth)
            return;
        const QString snapshot = working;
        withinBudget = pattern.forEachMatch(snapshot, budgetLength, [&](icu::RegexMatcher& matcher) {
            UErrorCode status = U_ZERO_ERROR;
            const int32_t start = matcher.start(status);
            const int32_t end = matcher.end(status);
            if (U_FAILURE(status))
                return;
            take(matcher, snapshot, start);
            blankMatch(working, start, end);
            if (QStringView(snapshot).sliced(start, end - start).contains(QLatin1Char('\n')))
                spans.push_back({start, end});
        }) && withinBudget;
    };

    const bool fenced = text.contains(QLatin1String("```")) || text.contains(QLatin1String("~~~"));
    pass(fenced, p.fence, [&found, &openFence](icu::RegexMatcher& m, const QString& s, int32_t at) {
        // A mark shorter than its line's run of marks closed at a shorter
        // line: a later line as long as the run would close it instead.
        UErrorCode status = U_ZERO_ERROR;
        const int32_t markEnd = m.end(1, status);
        if (U_SUCCESS(status) && markEnd < s.size() && s.at(markEnd) == s.at(markEnd - 1))
            openFence = std::min<qsizetype>(openFence, at);
        const QString language = mediaGroup(m, s, 2).toLower();
        const QString body = mediaGroup(m, s, 3);
        if (body.trimmed().isEmpty())
            return;
        if (language == QLatin1String("html") || language == QLatin1String("htm"))
            found.emplace_back(at, Markup{ChatMedia::Kind::html, body});
        else if (language == QLatin1String("svg") ||
                 (language == QLatin1String("xml") && body.contains(QLatin1String("<svg"))))
            found.emplace_back(at, Markup{ChatMedia::Kind::svg, body});
    });
    // Marks at a line's start that no fence took may open one that a later
    // line closes.
    if (fenced) {
        for (const QLatin1String mark : {QLatin1String("```"), QLatin1String("~~~")})
            for (qsizetype at = working.indexOf(mark); at >= 0 && at < openFence; at = working.indexOf(mark, at + 3))
                if (startsLine(working, at))
                    openFence = at;
    }
    beforeImages = working;
    pass(text.contains(QLatin1String("![")), p.markdownImage,
         [&found](icu::RegexMatcher& m, const QString& s, int32_t at) {
             found.emplace_back(at, Image{mediaGroup(m, s, 1), mediaGroup(m, s, 2)});
         });
    beforeLinks = working;
    pass(text.contains(QLatin1String("](")), p.markdownLink,
         [&found](icu::RegexMatcher& m, const QString& s, int32_t at) {
             found.emplace_back(at, Link{mediaGroup(m, s, 2)});
         });
    pass(text.contains(QLatin1Char('`')), p.inlineCode,
         [&found](icu::RegexMatcher& m, const QString& s, int32_t at) {
             found.emplace_back(at, Link{mediaGroup(m, s, 1).trimmed()});
         });
    pass(text.contains(QLatin1String("://")), p.webURL,
         [&found](icu::RegexMatcher& m, const QString& s, int32_t at) {
             found.emplace_back(at, Link{mediaGroup(m, s, 0)});
         });
    pass(mayNameMediaFile(text), p.barePath,
         [&found](icu::RegexMatcher& m, const QString& s, int32_t at) {
             found.emplace_back(at, Link{mediaGroup(m, s, 1)});
         });

    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    scanned.found.reserve(qsizetype(found.size()));
    for (auto& [at, candidate] : found)
        scanned.found.append({at, std::move(candidate)});

    // The last line start that nothing spans and that no fence or link
    // left open reaches; the last line may still grow and is never settled.
    // Matches never overlap, so only the last one that starts before a cut
    // can span it.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    qsizetype limit = withinBudget ? std::min(text.lastIndexOf(QLatin1Char('\n')) + 1, openFence) : 0;
    while (limit > 0) {
        const qsizetype cut = text.lastIndexOf(QLatin1Char('\n'), limit - 1) + 1;
        if (cut == 0)
            break;
        qsizetype before = cut;
        const auto after = std::partition_point(spans.begin(), spans.end(), [cut](const Span& span) { return span.start < cut; });
        if (after != spans.begin() && std::prev(after)->end > cut)
            before = std::prev(after)->start;
        for (const QString* read : {&beforeImages, &beforeLinks})
            if (const qsizetype link = openLinkBefore(*read, cut); link >= 0)
                before = std::min(before, link);
        if (before == cut) {
            scanned.settled = cut;
            break;
        }
        limit = before;
    }
    return scanned;
}

QList<Candidate> candidates(const QString& text) {
    QList<Candidate> result;
    for (auto& [at, candidate] : scan(text).found)
        result.append(std::move(candidate));
    return result;
}

std::optional<Resolved> resolved(const Candidate& candidate, const QString& folder) {
    if (const auto* markup = std::get_if<Markup>(&candidate))
        return Resolved{QStringLiteral("markup:") + markup->text,
                        ChatMedia{{}, markup->kind, std::nullopt, markup->text, std::nullopt}};
    if (const auto* image = std::get_if<Image>(&candidate)) {
        const std::optional<QUrl> url = resolve(image->target, folder);
        if (!url)
            return std::nullopt;
        const QString caption = image->alt.isEmpty() ? derivedCaption(*url) : image->alt;
        return Resolved{mediaKey(*url), ChatMedia{{}, kind(*url).value_or(ChatMedia::Kind::image), url, std::nullopt, caption}};
    }
    return resolvedFile(std::get<Link>(candidate).target, folder);
}

std::optional<Resolved> resolvedFile(const QString& target, const QString& folder) {
    const std::optional<QUrl> url = resolve(target, folder);
    const std::optional<ChatMedia::Kind> itemKind = url ? kind(*url) : std::nullopt;
    if (!itemKind)
        return std::nullopt;
    return Resolved{mediaKey(*url), ChatMedia{{}, *itemKind, url, std::nullopt, derivedCaption(*url)}};
}

void MediaList::add(const Resolved& item) {
    if (m_seen.contains(item.key))
        return;
    m_seen.insert(item.key);
    ChatMedia media = item.item;
    media.id = m_messageID + QLatin1Char('#') + stableHash(item.key);
    m_items.append(std::move(media));
}

QList<ChatMedia> media(const QList<Source>& sources, const QString& messageID, const QString& folder) {
    MediaList items(messageID);
    for (const Source& source : sources) {
        if (const auto* written = std::get_if<WrittenFile>(&source)) {
            items.add(resolvedFile(written->path, folder));
            continue;
        }
        for (const Candidate& candidate : candidates(std::get<TextSource>(source).text))
            items.add(resolved(candidate, folder));
    }
    return items.items();
}

QList<ChatMedia> media(const ChatMessage& message, const QString& folder) {
    QList<Source> sources;
    for (const ChatBlock& block : message.blocks) {
        if (const auto* text = block.as<ChatBlock::Text>()) {
            sources.append(TextSource{text->text});
        } else if (const ChatToolCall* call = block.toolCall()) {
            if (call->name != QLatin1String("Write") && call->name != QLatin1String("NotebookEdit"))
                continue;
            const std::optional<QString> path = call->filePath ? call->filePath : filePath(call->inputJSON);
            if (path)
                sources.append(WrittenFile{*path});
        }
    }
    return media(sources, message.id, folder);
}

} // namespace kestro::ChatMediaExtractor
