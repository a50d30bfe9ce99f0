#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Text encodings through ICU: guessing a file's encoding, and converting in
// both directions without loss (a byte or character that does not convert
// fails the whole conversion instead of being replaced).
namespace kestro::Charset {

struct Guess {
    QByteArray encoding;
    // From 0 to 100: how well the bytes fit the encoding.
    int confidence = 0;
};

// The encodings ICU's detector finds plausible for `bytes`, most likely first.
QList<Guess> detect(const QByteArray& bytes);

// `bytes` in `encoding` as text; nothing when the bytes are not valid in it
// or the encoding is unknown.
std::optional<QString> decode(const QByteArray& bytes, const QByteArray& encoding);

// `text` in `encoding`; nothing when a character cannot be written in it or
// the encoding is unknown.
std::optional<QByteArray> encode(const QString& text, const QByteArray& encoding);

} // namespace kestro::Charset
