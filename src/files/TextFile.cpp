#include "files/TextFile.h"

#include "platform/Charset.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <iterator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestro::TextFile {

namespace {

const QString kTooLarge = QStringLiteral("This file is larger than 8 MB, so Kestro won’t open it for editing.");
const QString kUnreadable =
    QStringLiteral("Kestro couldn’t read this file. It may have been moved or you may not have permission.");
const QString kBinary = QStringLiteral("This looks like a binary file, so there’s nothing to edit here.");
const QString kUnknownEncoding = QStringLiteral("Kestro couldn’t work out this file’s text encoding.");
const QString kNotRegular = QStringLiteral("This isn’t a regular file, so Kestro won’t open it for editing.");

constexpr qsizetype kBinaryProbe = 8000;

struct ByteOrderMark {
    QByteArray bytes;
    QByteArray encoding;
};

// Longest first: the UTF-32LE mark begins with the UTF-16LE one.
const ByteOrderMark kMarks[] = {
    {QByteArray("\xEF\xBB\xBF", 3), "UTF-8"},
    {QByteArray("\xFF\xFE\x00\x00", 4), "UTF-32LE"},
    {QByteArray("\x00\x00\xFE\xFF", 4), "UTF-32BE"},
    {QByteArray("\xFF\xFE", 2), "UTF-16LE"},
    {QByteArray("\xFE\xFF", 2), "UTF-16BE"},
};

QByteArray markFor(const QByteArray& encoding) {
    for (const ByteOrderMark& mark : kMarks)
        if (mark.encoding == encoding)
            return mark.bytes;
    return {};
}

struct Read {
    QByteArray bytes;
    Stamp stamp;
};

Expected<Read> readBytes(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return Expected<Read>::failure(kNotRegular);
        if (st.st_size > maximumSize)
            return Expected<Read>::failure(kTooLarge);
    }
    // Non-blocking, so that a file swapped for a pipe after the check above
    // cannot hang the open.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return Expected<Read>::failure(kUnreadable);
    auto fail = [fd](const QString& error) {
        ::close(fd);
        return Expected<Read>::failure(error);
    };
    if (::fstat(fd, &st) != 0)
        return fail(kUnreadable);
    if (!S_ISREG(st.st_mode))
        return fail(kNotRegular);
    if (st.st_size > maximumSize)
        return fail(kTooLarge);

    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(st.st_size) + 1);
    qsizetype used = 0;
    for (;;) {
        if (used == bytes.size()) {
            // The file grew while being read.
            if (used > maximumSize)
                return fail(kTooLarge);
            bytes.resize(qMin<qsizetype>(bytes.size() * 2, maximumSize + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + used, static_cast<size_t>(bytes.size() - used));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(kUnreadable);
        }
        if (n == 0)
            break;
        used += n;
    }
    ::close(fd);
    if (used > maximumSize)
        return Expected<Read>::failure(kTooLarge);
    bytes.truncate(used);
    return Read{std::move(bytes), Stamp::of(st)};
}

// The characters a text document turns into line breaks, in the order of
// Format::standIns.
constexpr char16_t kBreaking[] = {u'\r', u'\u2029', u'\uFDD0', u'\uFDD1'};
constexpr char16_t kFirstStandIn = u'\uFDD2';
constexpr char16_t kLastStandIn = u'\uFDEF';

// Stand-ins for the breaking characters among the noncharacters `text` does
// not hold.
QString standInsFor(const QString& text) {
    bool held[kLastStandIn - kFirstStandIn + 1] = {};
    for (const QChar c : text)
        if (c.unicode() >= kFirstStandIn && c.unicode() <= kLastStandIn)
            held[c.unicode() - kFirstStandIn] = true;
    QString standIns;
    char16_t next = kFirstStandIn;
    for (qsizetype i = 0; i < qsizetype(std::size(kBreaking)); ++i) {
        while (next < kLastStandIn && held[next - kFirstStandIn])
            ++next;
        standIns += QChar(next++);
    }
    return standIns;
}

// The text with its line endings made "\n" and the characters a document
// would break lines at replaced by stand-ins, and the format that writes it
// back byte for byte.
Contents normalized(const QString& text, Format format) {
    // Most texts hold none of those characters and no noncharacter that
    // could stand in for one: they are kept as they are, without a copy.
    const bool plain = std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c == u'\r' || c == u'\u2029' || (c.unicode() >= u'\uFDD0' && c.unicode() <= kLastStandIn);
    });
    if (plain) {
        if (text.contains(u'\n'))
            format.lineEnding = QStringLiteral("\n");
        format.standIns = Format::defaultStandIns();
        return {text, std::move(format)};
    }
    const qsizetype feeds = text.count(u'\n');
    if (feeds > 0)
        format.lineEnding = text.count(u"\r\n") == feeds ? QStringLiteral("\r\n") : QStringLiteral("\n");
    else if (text.contains(u'\r'))
        format.lineEnding = QStringLiteral("\r");
    format.standIns = standInsFor(text);

    const bool crlf = format.lineEnding == u"\r\n";
    const bool cr = format.lineEnding == u"\r";
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\r' && (cr || (crlf && i + 1 < text.size() && text.at(i + 1) == u'\n'))) {
            out += u'\n';
            i += crlf ? 1 : 0;
            continue;
        }
        const auto breaking = std::find(std::begin(kBreaking), std::end(kBreaking), c);
        out += breaking == std::end(kBreaking) ? QChar(c) : format.standIns.at(breaking - std::begin(kBreaking));
    }
    return {std::move(out), std::move(format)};
}

// The file's text from a document's: line endings and stand-ins put back.
QString denormalized(const QString& text, const Format& format) {
    QString out;
    out.reserve(text.size() + (format.lineEnding.size() - 1) * text.count(u'\n'));
    for (const QChar c : text) {
        if (c == u'\n') {
            out += format.lineEnding;
            continue;
        }
        const qsizetype standIn = format.standIns.indexOf(c);
        out += standIn >= 0 && standIn < qsizetype(std::size(kBreaking)) ? QChar(kBreaking[standIn]) : c;
    }
    return out;
}

// How far below the detector's best guess a guess still counts as about as
// likely (its confidences run from 0 to 100).
constexpr int kCloseGuess = 10;
// Below this many bytes beyond ASCII the detector has little to go on.
constexpr qsizetype kFewBeyondAscii = 8;

// Whether an encoding reads ASCII's letters, digits and space as they are,
// as every encoding of a text file here does (EBCDIC does not).
bool keepsAsciiLetters(const QByteArray& encoding) {
    static const QByteArray ascii("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ");
    const std::optional<QString> text = Charset::decode(ascii, encoding);
    return text && *text == QLatin1StringView(ascii);
}

bool isWestern(const QByteArray& encoding) { return encoding == "ISO-8859-1" || encoding == "windows-1252"; }

// Whether a text read in a single-byte encoding reads as words: no control
// character a text file would not hold, and no symbol or digit wedged
// between two letters, as a text read in the wrong encoding has ("Za¿ó³æ",
// Polish read as Latin-1, or "ºi", Romanian's "şi"). A few marks do stand
// inside words: the soft hyphen, the middle dot, the apostrophe and dashes.
bool readsAsWords(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\x1b')
            continue;
        if (text[i].category() == QChar::Other_Control)
            return false;
        // The ordinal indicators are letters that follow a number ("1º"),
        // never one that starts a word.
        if (c == u'\u00AA' || c == u'\u00BA') {
            if (i + 1 < text.size() && text[i + 1].isLetter())
                return false;
            continue;
        }
        if (c < 0x80 || text[i].isLetter() || text[i].isMark())
            continue;
        if (c == u'\u00AD' || c == u'\u00B7' || c == u'\u2019' || (c >= u'\u2010' && c <= u'\u2014'))
            continue;
        if (i > 0 && i + 1 < text.size() && text[i - 1].isLetter() && text[i + 1].isLetter())
            return false;
    }
    return true;
}

Expected<Contents> decoded(const QByteArray& bytes) {
    // A byte-order mark names the encoding (UTF-16 text is full of zero bytes).
    for (const ByteOrderMark& mark : kMarks) {
        if (!bytes.startsWith(mark.bytes))
            continue;
        const std::optional<QString> text = Charset::decode(bytes.mid(mark.bytes.size()), mark.encoding);
        if (!text)
            return Expected<Contents>::failure(kUnknownEncoding);
        return normalized(*text, Format{mark.encoding, true});
    }

    if (bytes.left(kBinaryProbe).contains('\0'))
        return Expected<Contents>::failure(kBinary);
    if (const std::optional<QString> text = Charset::decode(bytes, "UTF-8"))
        return normalized(*text, Format{});
    // Without a mark and without zero bytes the text is not UTF-16 or
    // UTF-32, whatever the detector guesses; nor is it EBCDIC, which the
    // detector offers for texts it cannot place (Czech in Latin-2 came out
    // as Arabic). The detector has no answer for short texts: the common
    // single-byte encodings come last (Latin-1 maps every byte, and writes
    // back the same bytes).
    QList<Charset::Guess> guesses;
    for (const Charset::Guess& guess : Charset::detect(bytes))
        if (!guess.encoding.startsWith("UTF-16") && !guess.encoding.startsWith("UTF-32") &&
            keepsAsciiLetters(guess.encoding))
            guesses.append(guess);
    guesses.append({"windows-1252", 0});
    guesses.append({"ISO-8859-1", 0});
    // Central European texts the detector misses: Latin-2 before Windows'
    // own (whose letters are control characters in Latin-2, never the
    // other way round).
    guesses.append({"ISO-8859-2", 0});
    guesses.append({"windows-1250", 0});
    // The first text that reads as words, trying first the Western European
    // guesses about as likely as the best one, or any the detector made for
    // a text with few letters beyond ASCII: such a text fits many
    // single-byte encodings alike ("Año" is a word in Latin-1 and Latin-2),
    // and the detector's order among them is no answer. Failing that, the
    // first encoding the bytes are valid in.
    const int best = guesses.first().confidence;
    const bool few = std::count_if(bytes.cbegin(), bytes.cend(), [](char c) { return c & 0x80; }) < kFewBeyondAscii;
    const auto close = [best, few](const Charset::Guess& guess) {
        return guess.confidence > 0 && (few || guess.confidence >= best - kCloseGuess);
    };
    QList<QByteArray> order;
    for (const Charset::Guess& guess : guesses)
        if (close(guess) && isWestern(guess.encoding))
            order.append(guess.encoding);
    for (const Charset::Guess& guess : guesses)
        if (!order.contains(guess.encoding))
            order.append(guess.encoding);
    for (const QByteArray& encoding : order)
        if (const std::optional<QString> text = Charset::decode(bytes, encoding); text && readsAsWords(*text))
            return normalized(*text, Format{encoding, false});
    for (const Charset::Guess& guess : guesses)
        if (const std::optional<QString> text = Charset::decode(bytes, guess.encoding))
            return normalized(*text, Format{guess.encoding, false});
    return Expected<Contents>::failure(kUnknownEncoding);
}

} // namespace

Stamp Stamp::of(const struct stat& st) {
    return Stamp{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
                 qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                 qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

std::optional<Stamp> stampOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return Stamp::of(st);
}

QByteArray digest(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

Expected<Contents> read(const QString& path) {
    Expected<Read> read = readBytes(path);
    if (!read)
        return Expected<Contents>::failure(read.error());
    Expected<Contents> contents = decoded(read->bytes);
    if (contents) {
        contents.value().stamp = read->stamp;
        contents.value().digest = digest(read->bytes);
    }
    return contents;
}

Expected<QByteArray> encode(const QString& text, const Format& format) {
    const std::optional<QByteArray> bytes = Charset::encode(denormalized(text, format), format.encoding);
    if (!bytes)
        return Expected<QByteArray>::failure(
            QStringLiteral("Some of this text can’t be written in the file’s encoding (%1), so Kestro didn’t save it.")
                .arg(QString::fromLatin1(format.encoding)));
    if (format.byteOrderMark)
        return markFor(format.encoding) + *bytes;
    return *bytes;
}

} // namespace kestro::TextFile
