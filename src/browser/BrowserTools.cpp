/*
 * Turns a request line into a tool call, reads its loosely typed arguments and wraps results as
 * JSON. decode() has two ways to say no: none for a malformed line, or a call with a refusal text
 * for an oversized argument. The argument readers hold no state beyond their JSON object and give
 * none for a missing or unusable value, so a caller can tell that from a real zero or false.
 */
#include "browser/BrowserTools.h"

#include <QJsonDocument>
#include <QLocale>

#include <cmath>
#include <cstdlib>

#include <clocale>
#include <locale.h>

namespace kestro {

namespace {

QString shortest(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

// strtod in the C locale, whatever the process's locale is.
std::optional<double> parseNumber(const QString& text) {
    // Made once and kept for the life of the process. In a locale with a decimal comma, plain
    // strtod would stop "1.5" after the "1".
    static const locale_t c = ::newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    const QByteArray bytes = text.toUtf8();
    // strtod skips leading white space by itself, so " 5" has to be turned away here.
    if (bytes.isEmpty() || std::isspace(static_cast<unsigned char>(bytes.front())))
        return std::nullopt;
    char* end = nullptr;
    const double value = ::strtod_l(bytes.constData(), &end, c);
    // The whole text must be used up: "12px" stops after 2 of 4 bytes and gives none.
    if (end == bytes.constData() || end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<QString> ToolArguments::string(const QString& key) const {
    const QJsonValue value = m_values.value(key);
    if (value.isString()) {
        if (value.toString().isEmpty())
            return std::nullopt;
        return value.toString();
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (value.isDouble())
        return shortest(value.toDouble());
    return std::nullopt;
}

std::optional<bool> ToolArguments::boolean(const QString& key) const {
    const QJsonValue value = m_values.value(key);
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    // An unknown word such as "on" gives false, not none, so a caller's default does not apply to
    // it.
    if (value.isString()) {
        const QString text = value.toString().toLower();
        return text == QStringLiteral("true") || text == QStringLiteral("yes") || text == QStringLiteral("1");
    }
    return std::nullopt;
}

std::optional<double> ToolArguments::number(const QString& key) const {
    const QJsonValue value = m_values.value(key);
    if (value.isBool())
        return value.toBool() ? 1.0 : 0.0;
    if (value.isDouble())
        return value.toDouble();
    if (value.isString())
        return parseNumber(value.toString());
    return std::nullopt;
}

// Needed because strtod accepts "inf" and "nan" and turns "1e999" into infinity; converting those
// to an integer is undefined.
std::optional<double> ToolArguments::finiteNumber(const QString& key) const {
    const auto value = number(key);
    if (value && std::isfinite(*value))
        return value;
    return std::nullopt;
}

ToolOutput ToolOutput::text(const QString& text) {
    return {QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}}},
            false};
}

ToolOutput ToolOutput::error(const QString& text) {
    ToolOutput output = ToolOutput::text(text);
    output.isError = true;
    return output;
}

QJsonObject ToolOutput::toJson() const {
    return {{QStringLiteral("content"), content}, {QStringLiteral("isError"), isError}};
}

std::optional<ToolCall> ToolCall::decode(const QByteArray& request) {
    const QJsonDocument document = QJsonDocument::fromJson(request);
    const QJsonValue tool = document.object().value(QStringLiteral("tool"));
    // A line that does not parse leaves a null document, whose object() is empty, so the lookup
    // above is harmless before this check.
    if (!document.isObject() || !tool.isString())
        return std::nullopt;
    ToolCall call{tool.toString(), document.object().value(QStringLiteral("arguments")).toObject(), {}};
    for (auto it = call.arguments.constBegin(); it != call.arguments.constEnd(); ++it) {
        // A number or boolean gives an empty string here and so measures 0. Exactly 1048576
        // characters still pass; 1048577 do not.
        const qsizetype length = it.value().toString().size();
        if (length > kLongestArgument) {
            // The call is still returned, so that its sender can be told which argument was too
            // long.
            call.refusal = QStringLiteral("The ") + it.key() + QStringLiteral(" argument is too long: ")
                           + QString::number(length) + QStringLiteral(" characters, at most ")
                           + QString::number(kLongestArgument) + u'.';
            break;
        }
    }
    return call;
}

} // namespace kestro
