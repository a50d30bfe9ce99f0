#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QVariantMap>

namespace kestro::PropertyList {

// XML property lists, the format of a bundle's Info.plist.
// Value types: QString (string), qint64 (integer), double (real), bool,
// QByteArray (data), QDateTime (date, UTC), QVariantList (array) and
// QVariantMap (dict). The top level of what we read and write is a dict.
Expected<QVariantMap> parse(const QByteArray& xml);
QByteArray serialize(const QVariantMap& dict);

Expected<QVariantMap> readFile(const QString& path);
// Atomic write; an Info.plist holds nothing private, so 0644.
Status writeFile(const QString& path, const QVariantMap& dict);

} // namespace kestro::PropertyList
