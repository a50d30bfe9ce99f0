#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QString>

#include <optional>

struct stat;

// Reading a file for editing and writing its text back in the same form: the
// encoding it was read in, its byte-order mark and its line endings.
namespace kestro::TextFile {

// Files above this many bytes are not opened for editing.
constexpr qint64 maximumSize = 8 * 1024 * 1024;

struct Format {
    // An ICU converter name: "UTF-8", "UTF-16LE", "ISO-8859-1" ...
    QByteArray encoding = "UTF-8";
    bool byteOrderMark = false;
    // "\n", "\r\n" or "\r": what ends the file's lines. A file with line
    // feeds ends them in "\r\n" only when every one has a carriage return
    // before it; otherwise each carriage return is a character of its line
    // (so a file mixing the two keeps each line's own ending).
    QString lineEnding = QStringLiteral("\n");
    // What stands in the text for the characters a text document would turn
    // into line breaks: a carriage return that does not end a line, the
    // paragraph separator, and the two characters a document uses to mark
    // frames. Noncharacters the file itself does not hold.
    QString standIns = defaultStandIns();

    static QString defaultStandIns() { return QStringLiteral("\uFDD2\uFDD3\uFDD4\uFDD5"); }

    bool operator==(const Format&) const = default;
};

// What identifies a file's contents on disk. A change by another program
// changes at least its change time, even one that puts the modification
// time back, and a replacement changes its inode.
struct Stamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    static Stamp of(const struct stat& st);
    bool operator==(const Stamp&) const = default;
};

// The stamp of the file at `path` (through links); nothing when there is none.
std::optional<Stamp> stampOf(const QString& path);

// What tells two contents apart.
QByteArray digest(const QByteArray& bytes);

struct Contents {
    // Lines end in "\n" whatever the file uses, and no character that a text
    // document would take for a line break is left (see Format::standIns):
    // the text goes through a document and back unchanged.
    QString text;
    Format format;
    // The file as it was before it was read, and the bytes read.
    Stamp stamp;
    QByteArray digest;
};

// A regular file's text. Never blocks on a pipe or device; refuses what is
// not a regular file, too large, binary, or in no encoding that can be read
// without loss. The error is a sentence for the user.
Expected<Contents> read(const QString& path);

// The bytes of `text` in `format`; an error sentence when a character cannot
// be written in the format's encoding.
Expected<QByteArray> encode(const QString& text, const Format& format);

} // namespace kestro::TextFile
