#include "chat/ToolInput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

#include <cmath>

namespace kestro::ToolInput {

namespace {

void writeString(QString& out, const QString& text) {
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\b':
            out += QLatin1String("\\b");
            break;
        case '\f':
            out += QLatin1String("\\f");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
}

void writeNumber(QString& out, const QJsonValue& value) {
    const QVariant number = value.toVariant();
    if (number.typeId() == QMetaType::LongLong) {
        out += QString::number(number.toLongLong());
        return;
    }
    const double d = value.toDouble();
    if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9007199254740992.0)
        out += QString::number(qint64(d));
    else
        out += QString::number(d, 'g', QLocale::FloatingPointShortest);
}

void write(QString& out, const QJsonValue& value, int depth) {
    const QString indent(2 * (depth + 1), QLatin1Char(' '));
    const QString closing(2 * depth, QLatin1Char(' '));
    switch (value.type()) {
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.isEmpty()) {
            out += QLatin1String("{}");
            return;
        }
        out += QLatin1String("{\n");
        // QJsonObject keeps its keys in order.
        bool first = true;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!first)
                out += QLatin1String(",\n");
            first = false;
            out += indent;
            writeString(out, it.key());
            out += QLatin1String(" : ");
            write(out, it.value(), depth + 1);
        }
        out += QLatin1Char('\n') + closing + QLatin1Char('}');
        return;
    }
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        if (array.isEmpty()) {
            out += QLatin1String("[]");
            return;
        }
        out += QLatin1String("[\n");
        bool first = true;
        for (const QJsonValue& element : array) {
            if (!first)
                out += QLatin1String(",\n");
            first = false;
            out += indent;
            write(out, element, depth + 1);
        }
        out += QLatin1Char('\n') + closing + QLatin1Char(']');
        return;
    }
    case QJsonValue::String:
        writeString(out, value.toString());
        return;
    case QJsonValue::Double:
        writeNumber(out, value);
        return;
    case QJsonValue::Bool:
        out += value.toBool() ? QLatin1String("true") : QLatin1String("false");
        return;
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += QLatin1String("null");
        return;
    }
}

} // namespace

QString pretty(const QJsonValue& value) {
    QString out;
    write(out, value, 0);
    return out;
}

QString readableInput(const ChatToolCall& call) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(call.inputJSON.toUtf8(), &error);
    const bool parsed = error.error == QJsonParseError::NoError && !document.isNull();
    if (call.name == QLatin1String("Bash")) {
        const QJsonValue command = parsed && document.isObject() ? document.object().value(QLatin1String("command"))
                                                                 : QJsonValue();
        return command.isString() ? command.toString().trimmed() : call.summary;
    }
    if (!parsed)
        return call.inputJSON;
    return pretty(document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()));
}

} // namespace kestro::ToolInput
