#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <simdjson.h>

#include <initializer_list>
#include <optional>
#include <string_view>

namespace kestro {

// The lenient reading rule for JSON that the agent writes: a value counts
// only when it has the expected JSON type; anything else (null included) is
// absent and the reader's default applies. Nothing here fails.
namespace ChatJson {

using Object = simdjson::dom::object;
using Array = simdjson::dom::array;
using Element = simdjson::dom::element;

std::optional<Element> value(const Object& object, std::string_view key);
std::optional<QString> string(const Object& object, std::string_view key);
// A JSON string without conversion; the view lives as long as the parsed document.
std::optional<std::string_view> stringView(const Object& object, std::string_view key);
// A JSON number with a whole value that fits a signed 64-bit integer.
std::optional<qint64> integer(const Object& object, std::string_view key);
std::optional<double> number(const Object& object, std::string_view key);
// A JSON boolean; false when absent.
bool flag(const Object& object, std::string_view key);
std::optional<bool> optionalFlag(const Object& object, std::string_view key);
std::optional<Object> object(const Object& object, std::string_view key);
std::optional<Array> array(const Object& object, std::string_view key);
// A JSON array whose every element is an object; one element of another type
// makes the whole array absent.
std::optional<QList<Object>> objects(const Object& object, std::string_view key);
// The objects of a JSON array, its elements of other types left out; none
// when the value is no array.
std::optional<QList<Object>> eachObject(const Object& object, std::string_view key);
// A JSON array whose every element is a string.
std::optional<QStringList> strings(const Object& object, std::string_view key);

QString text(std::string_view utf8);

// A JSON text that a strict parser refused, rewritten into one it accepts
// with the same meaning as far as there is one: invalid UTF-8 and lone
// surrogate escapes become U+FFFD, raw control characters in strings are
// escaped, integers beyond 64 bits become doubles, and numbers beyond the
// double range saturate (or become 0 when they are too small).
std::string repaired(std::string_view json);
std::optional<qint64> integer(const Element& element);

// The text of the value at `path` (keys of nested objects) as it stands in
// `json`, the text that `parser` has just read, when it is compact (no white
// space outside strings) and its keys are written without escapes; none
// otherwise.
std::optional<std::string_view> compactMember(const simdjson::dom::parser& parser, std::string_view json,
                                              std::initializer_list<std::string_view> path);

// Compact JSON of a parsed value.
QByteArray compact(const Element& element);
QByteArray compact(const Object& object);
// The object as QJsonDocument writes it indented, without the last line feed.
QString pretty(const Object& object);
// The parsed value as a Qt JSON value, for readers that keep it beyond the line.
QJsonValue toQt(const Element& element);
QJsonObject toQt(const Object& object);

// The same rule over Qt's JSON values.
std::optional<QString> string(const QJsonObject& object, QLatin1StringView key);
std::optional<bool> optionalFlag(const QJsonObject& object, QLatin1StringView key);
// A JSON number with a whole value that fits a signed 64-bit integer.
std::optional<qint64> integer(const QJsonObject& object, QLatin1StringView key);
std::optional<double> number(const QJsonObject& object, QLatin1StringView key);
std::optional<QJsonObject> object(const QJsonObject& object, QLatin1StringView key);
std::optional<QList<QJsonObject>> objects(const QJsonObject& object, QLatin1StringView key);
// The objects of a JSON array, its elements of other types left out; none
// when the value is no array.
std::optional<QList<QJsonObject>> eachObject(const QJsonObject& object, QLatin1StringView key);
// A JSON array whose every element is a string.
std::optional<QStringList> strings(const QJsonObject& object, QLatin1StringView key);

} // namespace ChatJson
} // namespace kestro
