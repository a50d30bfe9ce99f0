#include "chat/engine/ChatJson.h"

#include <QJsonArray>

#include <cmath>

namespace kestro::ChatJson {

std::optional<Element> value(const Object& object, std::string_view key) {
    Element e;
    if (object.at_key(key).get(e) != simdjson::SUCCESS)
        return std::nullopt;
    return e;
}

std::optional<std::string_view> stringView(const Object& object, std::string_view key) {
    std::string_view s;
    if (object.at_key(key).get_string().get(s) != simdjson::SUCCESS)
        return std::nullopt;
    return s;
}

QString text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

std::optional<QString> string(const Object& object, std::string_view key) {
    if (auto s = stringView(object, key))
        return text(*s);
    return std::nullopt;
}

std::optional<qint64> integer(const Element& e) {
    switch (e.type()) {
    case simdjson::dom::element_type::INT64:
        return qint64(e.get_int64().value_unsafe());
    case simdjson::dom::element_type::UINT64: {
        const uint64_t u = e.get_uint64().value_unsafe();
        if (u <= uint64_t(std::numeric_limits<qint64>::max()))
            return qint64(u);
        return std::nullopt;
    }
    case simdjson::dom::element_type::DOUBLE: {
        const double d = e.get_double().value_unsafe();
        if (std::isfinite(d) && std::floor(d) == d && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
            return qint64(d);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<qint64> integer(const Object& object, std::string_view key) {
    if (auto e = value(object, key))
        return integer(*e);
    return std::nullopt;
}

std::optional<double> number(const Object& object, std::string_view key) {
    auto e = value(object, key);
    if (!e || !e->is_number())
        return std::nullopt;
    return e->get_double().value_unsafe();
}

std::optional<bool> optionalFlag(const Object& object, std::string_view key) {
    bool b;
    if (object.at_key(key).get_bool().get(b) != simdjson::SUCCESS)
        return std::nullopt;
    return b;
}

bool flag(const Object& object, std::string_view key) { return optionalFlag(object, key).value_or(false); }

std::optional<Object> object(const Object& parent, std::string_view key) {
    Object o;
    if (parent.at_key(key).get_object().get(o) != simdjson::SUCCESS)
        return std::nullopt;
    return o;
}

std::optional<Array> array(const Object& parent, std::string_view key) {
    Array a;
    if (parent.at_key(key).get_array().get(a) != simdjson::SUCCESS)
        return std::nullopt;
    return a;
}

std::optional<QList<Object>> objects(const Object& parent, std::string_view key) {
    auto a = array(parent, key);
    if (!a)
        return std::nullopt;
    QList<Object> list;
    list.reserve(qsizetype(a->size()));
    for (Element e : *a) {
        Object o;
        if (e.get_object().get(o) != simdjson::SUCCESS)
            return std::nullopt;
        list.append(o);
    }
    return list;
}

QByteArray compact(const Element& element) {
    const std::string s = simdjson::minify(element);
    return QByteArray(s.data(), qsizetype(s.size()));
}

QByteArray compact(const Object& object) {
    const std::string s = simdjson::minify(object);
    return QByteArray(s.data(), qsizetype(s.size()));
}

QJsonValue toQt(const Element& e) {
    switch (e.type()) {
    case simdjson::dom::element_type::OBJECT: {
        Object o;
        if (e.get_object().get(o) != simdjson::SUCCESS)
            return QJsonObject();
        return toQt(o);
    }
    case simdjson::dom::element_type::ARRAY: {
        QJsonArray list;
        Array items;
        if (e.get_array().get(items) != simdjson::SUCCESS)
            return list;
        for (Element item : items)
            list.append(toQt(item));
        return list;
    }
    case simdjson::dom::element_type::STRING:
        return text(e.get_string().value_unsafe());
    case simdjson::dom::element_type::INT64:
        return qint64(e.get_int64().value_unsafe());
    case simdjson::dom::element_type::UINT64:
        return double(e.get_uint64().value_unsafe());
    case simdjson::dom::element_type::DOUBLE:
        return e.get_double().value_unsafe();
    case simdjson::dom::element_type::BOOL:
        return e.get_bool().value_unsafe();
    case simdjson::dom::element_type::NULL_VALUE:
        return QJsonValue(QJsonValue::Null);
    }
    return QJsonValue(QJsonValue::Null);
}

QJsonObject toQt(const Object& object) {
    QJsonObject o;
    for (auto field : object)
        o.insert(text(field.key), toQt(field.value));
    return o;
}

std::optional<QString> string(const QJsonObject& object, QLatin1StringView key) {
    const QJsonValue v = object.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<bool> optionalFlag(const QJsonObject& object, QLatin1StringView key) {
    const QJsonValue v = object.value(key);
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

std::optional<QList<QJsonObject>> objects(const QJsonObject& object, QLatin1StringView key) {
    const QJsonValue v = object.value(key);
    if (!v.isArray())
        return std::nullopt;
    QList<QJsonObject> list;
    for (const QJsonValue& item : v.toArray()) {
        if (!item.isObject())
            return std::nullopt;
        list.append(item.toObject());
    }
    return list;
}

std::optional<QStringList> strings(const QJsonObject& object, QLatin1StringView key) {
    const QJsonValue v = object.value(key);
    if (!v.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& item : v.toArray()) {
        if (!item.isString())
            return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

} // namespace kestro::ChatJson
