#include "chat/ToolInput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

#include <algorithm>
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

QString readableOutput(const QString& text) {
    constexpr char16_t esc = 0x1b;
    // Text without escapes or control characters but line feeds and tabs
    // comes back as it is.
    const bool plain = std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != '\n' && u != '\t') || u == 0x7f || (u >= 0x80 && u < 0xa0);
    });
    if (plain)
        return text;

    QString out;
    out.reserve(text.size());
    qsizetype lineStart = 0; // where the current line begins in `out`
    const qsizetype n = text.size();
    // Skips a string ended by BEL or by the string terminator (ESC \ or
    // 0x9c), from `i`; returns the index after it.
    const auto skipString = [&](qsizetype i) {
        while (i < n) {
            const char16_t u = text.at(i).unicode();
            if (u == 0x07 || u == 0x9c)
                return i + 1;
            if (u == esc)
                return i + 1 < n && text.at(i + 1) == QLatin1Char('\\') ? i + 2 : i;
            ++i;
        }
        return n;
    };
    // Skips a control sequence's parameters, intermediates and final byte.
    const auto skipCsi = [&](qsizetype i) {
        while (i < n) {
            const char16_t u = text.at(i).unicode();
            if (u >= 0x40 && u <= 0x7e)
                return i + 1;
            if (u < 0x20 || u > 0x7e)
                return i; // broken off: what follows is text again
            ++i;
        }
        return n;
    };
    for (qsizetype i = 0; i < n;) {
        const char16_t u = text.at(i).unicode();
        if (u == esc) {
            if (i + 1 >= n) {
                ++i;
                continue;
            }
            const char16_t next = text.at(i + 1).unicode();
            if (next == '[')
                i = skipCsi(i + 2);
            else if (next == ']' || next == 'P' || next == 'X' || next == '^' || next == '_')
                i = skipString(i + 2);
            else if (next >= 0x20 && next <= 0x2f) {
                // Character set and similar: intermediates, then one final.
                i += 2;
                while (i < n && text.at(i).unicode() >= 0x20 && text.at(i).unicode() <= 0x2f)
                    ++i;
                if (i < n && text.at(i).unicode() >= 0x30 && text.at(i).unicode() <= 0x7e)
                    ++i;
            } else if (next >= 0x30 && next <= 0x7e)
                i += 2;
            else
                ++i;
            continue;
        }
        if (u == 0x9b) {
            i = skipCsi(i + 1);
            continue;
        }
        if (u == 0x9d || u == 0x90 || u == 0x98 || u == 0x9e || u == 0x9f) {
            i = skipString(i + 1);
            continue;
        }
        if (u == '\r') {
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) {
                ++i;
                continue;
            }
            // A lone carriage return: what follows writes the line over.
            // Only when something follows on the line is the old text dropped,
            // so that a line ended by "\r" alone keeps its text.
            const qsizetype end = text.indexOf(QLatin1Char('\n'), i + 1);
            const qsizetype rest = end < 0 ? n : end;
            if (rest > i + 1)
                out.truncate(lineStart);
            ++i;
            continue;
        }
        if (u == '\n') {
            out += QLatin1Char('\n');
            lineStart = out.size();
            ++i;
            continue;
        }
        if ((u < 0x20 && u != '\t') || u == 0x7f || (u >= 0x80 && u < 0xa0)) {
            ++i;
            continue;
        }
        out += text.at(i);
        ++i;
    }
    return out;
}

} // namespace kestro::ToolInput
