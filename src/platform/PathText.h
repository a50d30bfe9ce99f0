#pragma once

#include <QByteArray>
#include <QString>

namespace kestro::PathText {

// A path's bytes as text without loss: the text itself when the bytes are
// valid UTF-8; otherwise (as text they would read with replacement
// characters, and two such names could read alike) a "file://" URL with
// every byte but ASCII letters, digits and "/-._~" percent-encoded.
QString lossless(const QByteArray& path);
// Whether `text` is such a URL, the form of a name that is not UTF-8.
bool isEncoded(const QString& text);
// The bytes of a path given as text or in its lossless form.
QByteArray bytes(const QString& text);
// Paths::standardized, for a path in either form; an encoded path stays
// encoded.
QString standardized(const QString& path);

} // namespace kestro::PathText
