#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QString>

// Reading a file for editing and writing its text back in the same form: the
// encoding it was read in, its byte-order mark and its line endings.
namespace kestro::TextFile {

// Files above this many bytes are not opened for editing.
constexpr qint64 maximumSize = 8 * 1024 * 1024;

struct Format {
    // An ICU converter name: "UTF-8", "UTF-16LE", "ISO-8859-1" ...
    QByteArray encoding = "UTF-8";
    bool byteOrderMark = false;
    // "\n", "\r\n" or "\r": the file's first line ending.
    QString lineEnding = QStringLiteral("\n");

    bool operator==(const Format&) const = default;
};

struct Contents {
    // Lines end in "\n" whatever the file uses.
    QString text;
    Format format;
};

// A regular file's text. Never blocks on a pipe or device; refuses what is
// not a regular file, too large, binary, or in no encoding that can be read
// without loss. The error is a sentence for the user.
Expected<Contents> read(const QString& path);

// The bytes of `text` in `format`; an error sentence when a character cannot
// be written in the format's encoding.
Expected<QByteArray> encode(const QString& text, const Format& format);

} // namespace kestro::TextFile
