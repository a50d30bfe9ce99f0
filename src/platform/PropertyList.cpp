#include "platform/PropertyList.h"

#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"

#include <QDateTime>
#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace kestro::PropertyList {

namespace {

class Reader {
public:
    explicit Reader(const QByteArray& xml) : m_xml(xml) {}

    Expected<QVariantMap> run() {
        if (!nextStart() || m_xml.name() != QLatin1String("plist"))
            return fail(QStringLiteral("not a property list"));
        if (!nextStart())
            return fail(QStringLiteral("empty property list"));
        QVariant top = value();
        if (!m_error.isEmpty())
            return Expected<QVariantMap>::failure(m_error);
        if (top.typeId() != QMetaType::QVariantMap)
            return fail(QStringLiteral("top level is not a dictionary"));
        return top.toMap();
    }

private:
    Expected<QVariantMap> fail(const QString& why) {
        if (m_xml.hasError())
            return Expected<QVariantMap>::failure(
                QStringLiteral("malformed property list: %1 (line %2)")
                    .arg(m_xml.errorString())
                    .arg(m_xml.lineNumber()));
        return Expected<QVariantMap>::failure(QStringLiteral("malformed property list: ") + why);
    }

    bool nextStart() {
        while (!m_xml.atEnd()) {
            const auto t = m_xml.readNext();
            if (t == QXmlStreamReader::StartElement)
                return true;
            if (t == QXmlStreamReader::EndElement)
                return false;
        }
        return false;
    }

    void error(const QString& why) {
        if (m_error.isEmpty())
            m_error = m_xml.hasError()
                ? QStringLiteral("malformed property list: %1 (line %2)")
                      .arg(m_xml.errorString())
                      .arg(m_xml.lineNumber())
                : QStringLiteral("malformed property list: %1 (line %2)").arg(why).arg(m_xml.lineNumber());
    }

    // Reads the element the reader stands on and leaves it at its end.
    QVariant value() {
        if (++m_depth > 512) {
            error(QStringLiteral("nested too deeply"));
            return {};
        }
        const QString tag = m_xml.name().toString();
        QVariant result;
        if (tag == QLatin1String("dict")) {
            QVariantMap map;
            while (m_error.isEmpty() && nextStart()) {
                if (m_xml.name() != QLatin1String("key")) {
                    error(QStringLiteral("expected a key"));
                    break;
                }
                const QString key = m_xml.readElementText();
                if (!nextStart()) {
                    error(QStringLiteral("key without a value"));
                    break;
                }
                map.insert(key, value());
            }
            result = map;
        } else if (tag == QLatin1String("array")) {
            QVariantList list;
            while (m_error.isEmpty() && nextStart())
                list.append(value());
            result = list;
        } else if (tag == QLatin1String("string")) {
            result = m_xml.readElementText();
        } else if (tag == QLatin1String("integer")) {
            bool ok = false;
            const qint64 n = m_xml.readElementText().trimmed().toLongLong(&ok);
            if (!ok)
                error(QStringLiteral("bad integer"));
            result = n;
        } else if (tag == QLatin1String("real")) {
            bool ok = false;
            const double d = m_xml.readElementText().trimmed().toDouble(&ok);
            if (!ok)
                error(QStringLiteral("bad real"));
            result = d;
        } else if (tag == QLatin1String("true") || tag == QLatin1String("false")) {
            m_xml.readElementText();
            result = (tag == QLatin1String("true"));
        } else if (tag == QLatin1String("data")) {
            QByteArray text = m_xml.readElementText().toLatin1();
            text.replace(' ', "").replace('\n', "").replace('\t', "").replace('\r', "");
            auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                error(QStringLiteral("bad data"));
            result = decoded.decoded;
        } else if (tag == QLatin1String("date")) {
            const QDateTime date = QDateTime::fromString(m_xml.readElementText().trimmed(), Qt::ISODate);
            if (!date.isValid())
                error(QStringLiteral("bad date"));
            result = date.toUTC();
        } else {
            error(QStringLiteral("unknown element <%1>").arg(tag));
        }
        if (m_xml.hasError())
            error(QString());
        --m_depth;
        return result;
    }

    QXmlStreamReader m_xml;
    QString m_error;
    int m_depth = 0;
};

void writeValue(QXmlStreamWriter& w, const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QVariantMap: {
        w.writeStartElement(QStringLiteral("dict"));
        const QVariantMap map = v.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            w.writeTextElement(QStringLiteral("key"), it.key());
            writeValue(w, it.value());
        }
        w.writeEndElement();
        break;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        w.writeStartElement(QStringLiteral("array"));
        for (const QVariant& item : v.toList())
            writeValue(w, item);
        w.writeEndElement();
        break;
    }
    case QMetaType::Bool:
        w.writeEmptyElement(v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        w.writeTextElement(QStringLiteral("integer"), QString::number(v.toLongLong()));
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        w.writeTextElement(QStringLiteral("real"), QString::number(v.toDouble(), 'g', 17));
        break;
    case QMetaType::QByteArray:
        w.writeTextElement(QStringLiteral("data"), QString::fromLatin1(v.toByteArray().toBase64()));
        break;
    case QMetaType::QDateTime:
        w.writeTextElement(QStringLiteral("date"), v.toDateTime().toUTC().toString(Qt::ISODate));
        break;
    default:
        w.writeTextElement(QStringLiteral("string"), v.toString());
        break;
    }
}

} // namespace

Expected<QVariantMap> parse(const QByteArray& xml) {
    return Reader(xml).run();
}

QByteArray serialize(const QVariantMap& dict) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(-1);
    w.writeStartDocument();
    w.writeDTD(QStringLiteral(
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    w.writeStartElement(QStringLiteral("plist"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    writeValue(w, dict);
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

Expected<QVariantMap> readFile(const QString& path) {
    const Expected<QByteArray> bytes = RegularFile::read(path);
    if (!bytes)
        return Expected<QVariantMap>::failure(bytes.error());
    auto result = parse(*bytes);
    if (!result)
        return Expected<QVariantMap>::failure(QStringLiteral("%1: %2").arg(path, result.error()));
    return result;
}

Status writeFile(const QString& path, const QVariantMap& dict) {
    return AtomicFile::write(path, serialize(dict), 0644);
}

} // namespace kestro::PropertyList
