#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace kestro::Uuid {

// A UUID written in its 36-character hyphenated form, in either case; none
// for anything else (braces, other lengths, stray characters).
std::optional<QUuid> parse(const QString& text);
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower case.
QString lowercase(const QUuid& uuid);
// The same in upper case.
QString uppercase(const QUuid& uuid);

} // namespace kestro::Uuid
