/*
 * Reads and writes JSON for two object models, simdjson's and Qt's. The function repaired turns
 * text that a strict parser would refuse into text it can take. The getters give none both for a
 * missing member and for one of the wrong type, flag aside, which gives false. For output, compact
 * and pretty build one std::string through recursive helpers, toQt converts to Qt's classes, and
 * compactMember cuts a member's bytes straight out of the source text. Objects, arrays and string
 * views of simdjson point into the parsed document and are usable only while it lives; Qt results
 * are copies.
 */
#include "chat/engine/ChatJson.h"

#include <QJsonArray>
#include <QLocale>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>
#include <vector>

namespace kestro::ChatJson {

// The element of the first member called key; a JSON null comes back as an element, not as none.
std::optional<Element> value(const Object& object, std::string_view key) {
    Element e;
    if (object.at_key(key).get(e) != simdjson::SUCCESS)
        return std::nullopt;
    return e;
}

// The view points into the parsed document, with escapes already decoded, so copy it, as string
// does, before the parser takes another text.
std::optional<std::string_view> stringView(const Object& object, std::string_view key) {
    std::string_view s;
    if (object.at_key(key).get_string().get(s) != simdjson::SUCCESS)
        return std::nullopt;
    return s;
}

namespace {

bool isNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code unit of a "\uXXXX" escape at `at`, or -1.
int escapedUnit(std::string_view s, size_t at) {
    if (at + 6 > s.size() || s[at] != '\\' || s[at + 1] != 'u')
        return -1;
    int unit = 0;
    for (size_t i = at + 2; i < at + 6; ++i) {
        const int d = hexDigit(s[i]);
        if (d < 0)
            return -1;
        unit = unit * 16 + d;
    }
    return unit;
}

// Copies a token that fits a signed or unsigned 64-bit integer unchanged, and rewrites other
// numbers as a finite double. 18446744073709551615 stays as it is, while 100000000000000000000
// becomes 1e+20.
void appendNumber(std::string& out, std::string_view token) {
    const char* first = token.data();
    const char* last = token.data() + token.size();
    if (token.find_first_of(".eE") == std::string_view::npos) {
        int64_t i;
        uint64_t u;
        if (std::from_chars(first, last, i).ec == std::errc() || std::from_chars(first, last, u).ec == std::errc()) {
            out.append(token);
            return;
        }
    }
    double d = 0;
    const auto [end, ec] = std::from_chars(first, last, d);
    if (end != last) {
        out.append(token); // not a number at all: the parser says so again
        return;
    }
    // Out of range leaves d untouched, so a value is chosen here: 1e400 becomes the largest
    // double, -1e400 its negative and 1e-400 becomes 0.
    if (ec == std::errc::result_out_of_range) {
        const size_t e = token.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < token.size() && token[e + 1] == '-';
        const bool negative = token.front() == '-';
        d = tiny ? 0.0 : std::numeric_limits<double>::max();
        if (negative)
            d = -d;
    }
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, d);
    std::string_view text(buffer, size_t(written.ptr - buffer));
    out.append(text);
    // A whole double must stay a number with a fraction or an exponent, or
    // it would be read back as an integer that does not fit.
    if (text.find_first_of(".e") == std::string_view::npos)
        out.append(".0");
}

} // namespace

// Rewrites bad UTF-8, broken escapes, raw control characters in strings and numbers beyond the
// range of a double. It scans once, tracking only whether it stands inside a string; brackets,
// commas and colons are copied as they are, so wrong structure stays wrong.
std::string repaired(std::string_view json) {
    std::string valid;
    // Valid text is scanned in place; otherwise the round trip through QString puts U+FFFD for bad
    // bytes, and json is pointed at valid, which must outlive the loop.
    if (!simdjson::validate_utf8(json.data(), json.size())) {
        const QByteArray fixed = QString::fromUtf8(json.data(), qsizetype(json.size())).toUtf8();
        valid.assign(fixed.constData(), size_t(fixed.size()));
        json = valid;
    }
    static constexpr std::string_view replacement = "\\uFFFD";
    std::string out;
    out.reserve(json.size() + 16);
    bool inString = false;
    for (size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (!inString) {
            if (c == '"') {
                inString = true;
                out.push_back(c);
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                // A number starts with a digit or minus sign, so the e in true never begins one.
                // Afterwards i rests on the token's last character, because the loop adds one.
                size_t end = i;
                while (end < json.size() && isNumberChar(json[end]))
                    ++end;
                appendNumber(out, json.substr(i, end - i));
                i = end - 1;
            } else {
                out.push_back(c);
            }
            continue;
        }
        if (c == '"') {
            inString = false;
            out.push_back(c);
        } else if (c == '\\') {
            const char next = i + 1 < json.size() ? json[i + 1] : '\0';
            if (next == 'u') {
                const int unit = escapedUnit(json, i);
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    const int low = escapedUnit(json, i + 6);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        out.append(json.substr(i, 12));
                        i += 11;
                    } else {
                        out.append(replacement);
                        i += 5;
                    }
                } else if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) {
                    out.append(replacement);
                    i += unit < 0 ? 1 : 5;
                } else {
                    out.append(json.substr(i, 6));
                    i += 5;
                }
            } else if (next != '\0' && std::string_view("\"\\/bfnrt").find(next) != std::string_view::npos) {
                out.push_back(c);
                out.push_back(next);
                ++i;
            } else {
                out.append("\\\\"); // a stray backslash stands for itself
            }
        } else if (static_cast<unsigned char>(c) < 0x20) {
            static constexpr char digits[] = "0123456789abcdef";
            out.append("\\u00");
            out.push_back(digits[(c >> 4) & 0xF]);
            out.push_back(digits[c & 0xF]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

QString text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

std::optional<QString> string(const Object& object, std::string_view key) {
    if (auto s = stringView(object, key))
        return text(*s);
    return std::nullopt;
}

namespace {

// A double with a whole value in the range of a signed 64-bit integer.
std::optional<qint64> wholeNumber(double d) {
    // The upper bound is 2^63 and excluded, as it is one more than a qint64 can hold; converting
    // it would be undefined. 3.0 gives 3, while 3.5 and 1e19 give none.
    if (std::isfinite(d) && std::floor(d) == d && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
        return qint64(d);
    return std::nullopt;
}

// The objects of the array at `key`. An element of another type makes the
// whole array absent when `strict`, and is left out otherwise.
std::optional<QList<Object>> objectsIn(const Object& parent, std::string_view key, bool strict) {
    auto a = array(parent, key);
    if (!a)
        return std::nullopt;
    QList<Object> list;
    list.reserve(qsizetype(a->size()));
    for (Element e : *a) {
        Object o;
        if (e.get_object().get(o) == simdjson::SUCCESS)
            list.append(o);
        else if (strict)
            return std::nullopt;
    }
    return list;
}

std::optional<QList<QJsonObject>> objectsIn(const QJsonObject& object, QLatin1StringView key, bool strict) {
    const QJsonValue v = object.value(key);
    if (!v.isArray())
        return std::nullopt;
    QList<QJsonObject> list;
    for (const QJsonValue& item : v.toArray()) {
        if (item.isObject())
            list.append(item.toObject());
        else if (strict)
            return std::nullopt;
    }
    return list;
}

} // namespace

// Takes a double with a whole value as well, so 3 and 3.0 read alike; an unsigned value above
// 9223372036854775807 gives none instead of wrapping.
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
    case simdjson::dom::element_type::DOUBLE:
        return wholeNumber(e.get_double().value_unsafe());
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
    // This test covers signed, unsigned and double elements, all of which get_double converts, so
    // value_unsafe below cannot meet an error. Integers beyond 2^53 may be rounded.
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

// One element that is not an object makes the whole list none; eachObject drops that element and
// keeps the rest. For [{}, 1, {}] that is none against two objects. An empty array is an empty
// list in both.
std::optional<QList<Object>> objects(const Object& parent, std::string_view key) {
    return objectsIn(parent, key, true);
}

std::optional<QList<Object>> eachObject(const Object& parent, std::string_view key) {
    return objectsIn(parent, key, false);
}

std::optional<QStringList> strings(const Object& parent, std::string_view key) {
    auto a = array(parent, key);
    if (!a)
        return std::nullopt;
    QStringList list;
    list.reserve(qsizetype(a->size()));
    for (Element e : *a) {
        std::string_view s;
        if (e.get_string().get(s) != simdjson::SUCCESS)
            return std::nullopt;
        list.append(text(s));
    }
    return list;
}

namespace {

// The position of the first byte at or after `i` that JSON must escape (a
// control character, a quote or a backslash), eight bytes at a time.
size_t nextToEscape(std::string_view s, size_t i) {
    // Multiplying ones by a byte value repeats it in all eight bytes. Subtracting 0x20 from each
    // byte, or 1 after the xor, sets the high bit where the byte was too small, and masking with
    // the inverted word rules out bytes from 0x80 up. A borrow can mark a neighbour wrongly, but
    // only beside a true match, so a nonzero result is always right about the word as a whole.
    constexpr uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        const uint64_t quote = word ^ (ones * '"');
        const uint64_t slash = word ^ (ones * '\\');
        // A byte below 0x20, or a zero byte in either comparison, is one to escape.
        const uint64_t found = (((word - ones * 0x20) & ~word) | ((quote - ones) & ~quote) |
                                ((slash - ones) & ~slash)) & highs;
        if (found)
            break;
    }
    // Finds the exact byte in the word that stopped the loop above, or checks the last seven or
    // fewer bytes of the text.
    for (; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == '"' || c == '\\')
            return i;
    }
    return s.size();
}

// The output grows in one std::string, whose small appends stay inline.
void appendString(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    size_t start = 0;
    // Copies the run between two escapes in one append, with start just past the last escaped
    // byte. Bytes from 0x80 up are never escaped, so UTF-8 passes through unchanged.
    for (size_t i = nextToEscape(s, 0); i < s.size(); i = nextToEscape(s, i + 1)) {
        const auto c = static_cast<unsigned char>(s[i]);
        out.append(s.data() + start, i - start);
        start = i + 1;
        switch (c) {
        case '"': out.append("\\\"", 2); break;
        case '\\': out.append("\\\\", 2); break;
        case '\n': out.append("\\n", 2); break;
        case '\r': out.append("\\r", 2); break;
        case '\t': out.append("\\t", 2); break;
        case '\b': out.append("\\b", 2); break;
        case '\f': out.append("\\f", 2); break;
        default: {
            const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.append(escaped, 6);
        }
        }
    }
    out.append(s.data() + start, s.size() - start);
    out.push_back('"');
}

// Writes the shortest digits that read back as the same value; no 64-bit integer or double needs
// 32 characters in that form. A double 2.0 comes out as 2 and then gets its .0.
template <typename T> void appendNumeric(std::string& out, T value) {
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    const std::string_view text(buffer, size_t(written.ptr - buffer));
    out.append(text);
    // A double stays a double when it is read back.
    if constexpr (std::is_floating_point_v<T>) {
        if (text.find_first_of(".e") == std::string_view::npos)
            out.append(".0");
    }
}

void appendCompact(std::string& out, const Element& e);

// Keeps the members in document order and writes equal keys as often as they occur, unlike
// appendPrettyObject.
void appendObject(std::string& out, const Object& object) {
    out.push_back('{');
    bool first = true;
    for (auto field : object) {
        if (!first)
            out.push_back(',');
        first = false;
        appendString(out, field.key);
        out.push_back(':');
        appendCompact(out, field.value);
    }
    out.push_back('}');
}

void appendCompact(std::string& out, const Element& e) {
    switch (e.type()) {
    case simdjson::dom::element_type::OBJECT: {
        const Object object = e.get_object().value_unsafe();
        appendObject(out, object);
        break;
    }
    case simdjson::dom::element_type::ARRAY: {
        out.push_back('[');
        bool first = true;
        const Array items = e.get_array().value_unsafe();
        for (Element item : items) {
            if (!first)
                out.push_back(',');
            first = false;
            appendCompact(out, item);
        }
        out.push_back(']');
        break;
    }
    case simdjson::dom::element_type::STRING:
        appendString(out, e.get_string().value_unsafe());
        break;
    case simdjson::dom::element_type::INT64:
        appendNumeric(out, e.get_int64().value_unsafe());
        break;
    case simdjson::dom::element_type::UINT64:
        appendNumeric(out, e.get_uint64().value_unsafe());
        break;
    case simdjson::dom::element_type::DOUBLE:
        appendNumeric(out, e.get_double().value_unsafe());
        break;
    case simdjson::dom::element_type::BOOL:
        out.append(e.get_bool().value_unsafe() ? "true" : "false");
        break;
    case simdjson::dom::element_type::NULL_VALUE:
        out.append("null");
        break;
    }
}

// Keys in the order Qt's JSON objects keep them: by UTF-16 code units,
// which differs from the byte order of UTF-8 only where a character beyond
// U+FFFF meets one from U+E000 to U+FFFF.
bool keyBefore(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    if (i == n)
        return a.size() < b.size();
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x < 0x80 || y < 0x80)
        return x < y;
    // Both bytes belong to non-ASCII characters, so decode: U+FF21 begins with EF and U+1F600 with
    // F0, but in UTF-16 the latter begins with D83D and sorts first.
    return text(a) < text(b);
}

void indent(std::string& out, int level) { out.append(size_t(level) * 4, ' '); }

// Written as QJsonDocument writes it indented: four spaces a level, keys
// sorted (the last of equal keys kept), integral doubles within 64 bits as
// integers and the other doubles in their shortest form.
void appendPretty(std::string& out, const Element& e, int level);

void appendPrettyObject(std::string& out, const Object& object, int level) {
    struct Field {
        std::string_view key;
        Element value;
    };
    std::vector<Field> fields;
    fields.reserve(object.size());
    for (auto field : object)
        fields.push_back({field.key, field.value});
    // Stable, so equal keys stay in document order and the last one in the source ends its run,
    // which is the one the loop keeps.
    std::stable_sort(fields.begin(), fields.end(),
                     [](const Field& a, const Field& b) { return keyBefore(a.key, b.key); });
    out.append("{\n");
    for (size_t i = 0; i < fields.size(); ++i) {
        // The last field is never skipped, so the comma rule below holds: {"a":1,"a":2} writes
        // only the 2, without a comma.
        if (i + 1 < fields.size() && fields[i + 1].key == fields[i].key)
            continue;
        indent(out, level + 1);
        appendString(out, fields[i].key);
        out.append(": ");
        appendPretty(out, fields[i].value, level + 1);
        out.append(i + 1 < fields.size() ? ",\n" : "\n");
    }
    indent(out, level);
    out.push_back('}');
}

void appendPretty(std::string& out, const Element& e, int level) {
    switch (e.type()) {
    case simdjson::dom::element_type::OBJECT:
        appendPrettyObject(out, e.get_object().value_unsafe(), level);
        break;
    case simdjson::dom::element_type::ARRAY: {
        out.append("[\n");
        bool first = true;
        const Array items = e.get_array().value_unsafe();
        for (Element item : items) {
            if (!first)
                out.append(",\n");
            first = false;
            indent(out, level + 1);
            appendPretty(out, item, level + 1);
        }
        if (!first)
            out.push_back('\n');
        indent(out, level);
        out.push_back(']');
        break;
    }
    case simdjson::dom::element_type::UINT64:
    case simdjson::dom::element_type::DOUBLE: {
        // Unsigned values go through double too. 2.0 is written as 2; 1.5 and anything from 2^63
        // up take the other branch.
        const double d = e.get_double().value_unsafe();
        // The range of a signed 64-bit integer: [-2^63, 2^63).
        if (d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
            appendNumeric(out, qint64(d));
        } else {
            const QByteArray shortest = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
            out.append(shortest.constData(), size_t(shortest.size()));
        }
        break;
    }
    default:
        appendCompact(out, e);
    }
}

} // namespace

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The token after the value that begins at token `k`, or none when white
// space stands outside its strings.
std::optional<uint32_t> pastCompactValue(std::string_view json, const uint32_t* at, uint32_t count, uint32_t k) {
    // Depth counts open brackets, so a string or scalar ends after one token and an object or
    // array at its own closing bracket. For [1,2] it is 1 from the opening bracket and 0 at the
    // closing one.
    int depth = 0;
    do {
        if (k + 1 >= count)
            return std::nullopt;
        const char c = json[at[k]];
        if (c == '{' || c == '[')
            ++depth;
        else if (c == '}' || c == ']')
            --depth;
        // Between a bracket, colon or comma and the next token, and after the
        // last byte of a string or scalar, nothing but white space can stand.
        const bool single = c == '{' || c == '[' || c == '}' || c == ']' || c == ':' || c == ',';
        // A one-byte token must have the next right behind it; after a string or scalar, the byte
        // before the next token is checked. In {"a": 1} the colon stands at 4 and the 1 at 6, so
        // walking that object gives none.
        if (single ? at[k + 1] != at[k] + 1 : isSpace(json[at[k + 1] - 1]))
            return std::nullopt;
        ++k;
    } while (depth > 0);
    return k;
}

} // namespace

// Returns the bytes of the member at path as a view into json, without serializing. The text must
// be the very one the parser parsed last, since the token positions refer to it. None can mean
// that the walk gave up at white space or an escaped key, not only that the member is missing.
std::optional<std::string_view> compactMember(const simdjson::dom::parser& parser, std::string_view json,
                                              std::initializer_list<std::string_view> path) {
    // The parser keeps where each token of its last text begins: every
    // bracket, colon and comma, and the first byte of every string and
    // scalar. Walking them costs a fraction of a pass over the bytes.
    const auto* stages = parser.implementation.get();
    if (!stages || !stages->structural_indexes || stages->n_structural_indexes == 0)
        return std::nullopt;
    const uint32_t* at = stages->structural_indexes.get();
    // The last index stands past the end of the text.
    const uint32_t count = stages->n_structural_indexes;
    // Catches a text shorter than the one indexed; it cannot tell a different text of enough
    // length.
    if (at[count - 1] >= json.size())
        return std::nullopt;
    uint32_t k = 0;
    // With path a, b and {"a":{"b":[1,2]}}, k moves from token 0 to 3, the inner brace, then to 6,
    // the square bracket.
    for (const std::string_view key : path) {
        if (json[at[k]] != '{')
            return std::nullopt;
        ++k;
        bool found = false;
        while (k + 2 < count && json[at[k]] == '"') {
            // The key runs from its quote to the colon, less white space.
            uint32_t keyEnd = at[k + 1];
            while (keyEnd > at[k] && isSpace(json[keyEnd - 1]))
                --keyEnd;
            const std::string_view name = json.substr(at[k] + 1, keyEnd - at[k] - 2);
            // An escaped key could equal the wanted one once decoded, and names are compared raw
            // here, so the walk stops rather than pass over it.
            if (name.find('\\') != std::string_view::npos || json[at[k + 1]] != ':')
                return std::nullopt;
            if (name == key) {
                k += 2;
                found = true;
                break;
            }
            // The value starts two tokens after its key, past the colon. Without a comma behind
            // it, this was the last member and the key is not there.
            const auto next = pastCompactValue(json, at, count, k + 2);
            if (!next || json[at[*next]] != ',')
                return std::nullopt;
            k = *next + 1;
        }
        if (!found)
            return std::nullopt;
    }
    const auto end = pastCompactValue(json, at, count, k);
    if (!end)
        return std::nullopt;
    // The end is where the next token begins, which is the byte after the value because
    // pastCompactValue ruled out white space. In the example above, tokens 6 and 11 stand at 10
    // and 15, giving the five bytes [1,2].
    return json.substr(at[k], at[*end] - at[k]);
}

// Written here rather than by simdjson's own writer, which goes byte by
// byte: the initialize answer's payload is the largest value copied.
template <typename T> QByteArray written(const T& value, void (*append)(std::string&, const T&)) {
    std::string out;
    append(out, value);
    return QByteArray(out.data(), qsizetype(out.size()));
}

QByteArray compact(const Element& element) { return written(element, appendCompact); }

QByteArray compact(const Object& object) { return written(object, appendObject); }

QString pretty(const Object& object) {
    std::string out;
    appendPrettyObject(out, object, 0);
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

// Recurses once for each level of nesting and copies everything, so the result outlives the parsed
// document.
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
        // QJsonValue has no unsigned 64-bit form, so large values lose digits:
        // 18446744073709551615 becomes 18446744073709551616.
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
    // Inserting replaces an earlier value, so the last of equal keys wins, whereas the function
    // value finds the first.
    for (auto field : object)
        o.insert(text(field.key), toQt(field.value));
    return o;
}

// For a missing key Qt gives an undefined value, which fails every type test in these overloads,
// so missing and wrong type both give none.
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

std::optional<qint64> integer(const QJsonObject& object, QLatin1StringView key) {
    const QJsonValue v = object.value(key);
    if (!v.isDouble())
        return std::nullopt;
    // Whole numbers that the parser kept exact arrive as 64-bit integers.
    const QVariant exact = v.toVariant();
    if (exact.typeId() == QMetaType::LongLong)
        return exact.toLongLong();
    // Numbers held as doubles come here, under the same whole-value rule as the simdjson overload.
    // The exact path matters above 2^53: 9007199254740993 would become 9007199254740992 as a
    // double.
    return wholeNumber(v.toDouble());
}

std::optional<double> number(const QJsonObject& object, QLatin1StringView key) {
    const QJsonValue v = object.value(key);
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

std::optional<QJsonObject> object(const QJsonObject& object, QLatin1StringView key) {
    const QJsonValue v = object.value(key);
    if (!v.isObject())
        return std::nullopt;
    return v.toObject();
}

std::optional<QList<QJsonObject>> eachObject(const QJsonObject& object, QLatin1StringView key) {
    return objectsIn(object, key, false);
}

std::optional<QList<QJsonObject>> objects(const QJsonObject& object, QLatin1StringView key) {
    return objectsIn(object, key, true);
}

// A single item that is not a string makes the result none, as in the simdjson overload; an empty
// array gives an empty list.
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
