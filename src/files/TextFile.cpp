#include "files/TextFile.h"

#include "platform/Charset.h"

#include <QFile>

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

Expected<QByteArray> readBytes(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return Expected<QByteArray>::failure(kNotRegular);
        if (st.st_size > maximumSize)
            return Expected<QByteArray>::failure(kTooLarge);
    }
    // Non-blocking, so that a file swapped for a pipe after the check above
    // cannot hang the open.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return Expected<QByteArray>::failure(kUnreadable);
    auto fail = [fd](const QString& error) {
        ::close(fd);
        return Expected<QByteArray>::failure(error);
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
        return Expected<QByteArray>::failure(kTooLarge);
    bytes.truncate(used);
    return bytes;
}

// The text with every line ending made "\n", and the first ending found.
Contents normalized(QString text, Format format) {
    qsizetype at = 0;
    while (at < text.size() && text.at(at) != u'\r' && text.at(at) != u'\n')
        ++at;
    if (at < text.size() && text.at(at) == u'\r')
        format.lineEnding = (at + 1 < text.size() && text.at(at + 1) == u'\n') ? QStringLiteral("\r\n")
                                                                                : QStringLiteral("\r");
    if (text.contains(u'\r')) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
    }
    return {std::move(text), std::move(format)};
}

} // namespace

Expected<Contents> read(const QString& path) {
    Expected<QByteArray> read = readBytes(path);
    if (!read)
        return Expected<Contents>::failure(read.error());
    const QByteArray& bytes = *read;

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
    // UTF-32, whatever the detector guesses. The detector has no answer for
    // short texts: the common single-byte encodings come last (Latin-1 maps
    // every byte, and writes back the same bytes).
    QList<QByteArray> candidates;
    for (const QByteArray& encoding : Charset::detect(bytes))
        if (!encoding.startsWith("UTF-16") && !encoding.startsWith("UTF-32"))
            candidates.append(encoding);
    candidates << "windows-1252" << "ISO-8859-1";
    for (const QByteArray& encoding : candidates)
        if (const std::optional<QString> text = Charset::decode(bytes, encoding))
            return normalized(*text, Format{encoding, false});
    return Expected<Contents>::failure(kUnknownEncoding);
}

Expected<QByteArray> encode(const QString& text, const Format& format) {
    QString written = text;
    if (format.lineEnding != u"\n")
        written.replace(u'\n', format.lineEnding);
    const std::optional<QByteArray> bytes = Charset::encode(written, format.encoding);
    if (!bytes)
        return Expected<QByteArray>::failure(
            QStringLiteral("Some of this text can’t be written in the file’s encoding (%1), so Kestro didn’t save it.")
                .arg(QString::fromLatin1(format.encoding)));
    if (format.byteOrderMark)
        return markFor(format.encoding) + *bytes;
    return *bytes;
}

} // namespace kestro::TextFile
