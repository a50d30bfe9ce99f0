#pragma once

#include "platform/Expected.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <QList>

#include <cmath>
#include <optional>
#include <utility>

// Reading the fields of the saved layout records. A required key must be
// there with a value of its type; an optional key may be missing, but when it
// is present it must hold a value of its type (null included: a null is not
// "absent"). Each reader gives the value or the text of what was wrong.
namespace kestro::SnapshotFields {

inline QString missing(const QString& key) { return QStringLiteral("missing \"%1\"").arg(key); }
inline QString wrongType(const QString& key) { return QStringLiteral("\"%1\" has the wrong type").arg(key); }

// The value under a required key when `isType` accepts it, converted by `get`.
template <typename T, typename IsType, typename Get>
Expected<T> required(const QJsonObject& o, const QString& key, IsType isType, Get get) {
    if (!o.contains(key))
        return Expected<T>::failure(missing(key));
    const QJsonValue v = o.value(key);
    if (!isType(v))
        return Expected<T>::failure(wrongType(key));
    return get(v);
}

inline Expected<QString> string(const QJsonObject& o, const QString& key) {
    return required<QString>(o, key, [](const QJsonValue& v) { return v.isString(); },
                             [](const QJsonValue& v) { return v.toString(); });
}

inline Expected<std::optional<QString>> optionalString(const QJsonObject& o, const QString& key) {
    if (!o.contains(key))
        return std::optional<QString>();
    const Expected<QString> value = string(o, key);
    if (!value)
        return Expected<std::optional<QString>>::failure(value.error());
    return std::optional<QString>(*value);
}

inline Expected<double> number(const QJsonObject& o, const QString& key) {
    return required<double>(o, key, [](const QJsonValue& v) { return v.isDouble(); },
                            [](const QJsonValue& v) { return v.toDouble(); });
}

// A JSON number that is a whole number within the range of int.
inline Expected<int> integer(const QJsonObject& o, const QString& key) {
    const auto isInteger = [](const QJsonValue& v) {
        const double d = v.toDouble();
        return v.isDouble() && std::trunc(d) == d && d >= -2147483648.0 && d <= 2147483647.0;
    };
    return required<int>(o, key, isInteger, [](const QJsonValue& v) { return static_cast<int>(v.toDouble()); });
}

inline Expected<bool> boolean(const QJsonObject& o, const QString& key) {
    return required<bool>(o, key, [](const QJsonValue& v) { return v.isBool(); },
                          [](const QJsonValue& v) { return v.toBool(); });
}

inline Expected<QJsonArray> array(const QJsonObject& o, const QString& key) {
    return required<QJsonArray>(o, key, [](const QJsonValue& v) { return v.isArray(); },
                                [](const QJsonValue& v) { return v.toArray(); });
}

// Stores a value that was read in `field`; false, with the reason in
// `error`, when reading failed.
template <typename T>
bool take(Expected<T> read, T& field, QString& error) {
    if (!read) {
        error = read.error();
        return false;
    }
    field = std::move(read).value();
    return true;
}

// Reads the array under `key` as records of type R (each with its own
// fromJson); any bad record fails the whole list.
template <typename R>
bool takeList(const QJsonObject& o, const QString& key, QList<R>& field, QString& error) {
    QJsonArray items;
    if (!take(array(o, key), items, error))
        return false;
    for (const QJsonValue& item : items) {
        R record;
        if (!take(R::fromJson(item), record, error))
            return false;
        field.append(std::move(record));
    }
    return true;
}

// The records as an array, each by its own toJson (takeList read back).
template <typename R>
QJsonArray listJson(const QList<R>& records) {
    QJsonArray items;
    for (const R& record : records)
        items.append(record.toJson());
    return items;
}

} // namespace kestro::SnapshotFields
