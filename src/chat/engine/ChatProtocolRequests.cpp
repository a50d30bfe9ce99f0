#include "chat/engine/ChatProtocol.h"
#include "chat/engine/ChatJson.h"

#include "platform/Uuid.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace kestro::ChatProtocol {

namespace {

bool containsWhitespace(const QString& s) {
    for (QChar c : s) {
        if (c.isSpace())
            return true;
    }
    return false;
}

QJsonObject controlRequestLine(const QString& id, QJsonObject request) {
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("control_request")},
                       {QStringLiteral("request_id"), id},
                       {QStringLiteral("request"), request}};
}

QJsonObject controlResponseLine(QJsonObject response) {
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("control_response")},
                       {QStringLiteral("response"), response}};
}

} // namespace

QByteArray line(const QJsonObject& object) {
    QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (bytes.isEmpty() || !bytes.startsWith('{'))
        bytes = QByteArrayLiteral("{}");
    bytes.append('\n');
    return bytes;
}

QString requestID(const QString& word) {
    return word + u'-' + Uuid::lowercase(QUuid::createUuid());
}

QString promptText(const QString& text, const QList<ChatAttachment>& attachments, const QUrl& folder) {
    const QString root = QDir::cleanPath(folder.toLocalFile());
    const QString prefix = root + u'/';
    QStringList mentions;
    for (const ChatAttachment& attachment : attachments) {
        const auto* file = std::get_if<ChatAttachment::File>(&attachment.kind);
        if (!file)
            continue;
        QString path = QDir::cleanPath(file->url.toLocalFile());
        if (path.startsWith(prefix))
            path = path.mid(prefix.size());
        mentions.append(containsWhitespace(path) ? QStringLiteral("@\"") + path + u'"' : u'@' + path);
    }
    const QString joined = mentions.join(u' ');
    if (joined.isEmpty())
        return text;
    if (text.isEmpty())
        return joined;
    return joined + QStringLiteral("\n\n") + text;
}

QByteArray userLine(const QString& text, const QList<ChatAttachment>& attachments, const QUrl& folder) {
    QJsonArray content;
    const QString prompt = promptText(text, attachments, folder);
    if (!prompt.isEmpty())
        content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), prompt}});
    for (const ChatAttachment& attachment : attachments) {
        const auto* image = std::get_if<ChatAttachment::Image>(&attachment.kind);
        if (!image)
            continue;
        const QJsonObject source{{QStringLiteral("type"), QStringLiteral("base64")},
                                 {QStringLiteral("media_type"), image->mediaType},
                                 {QStringLiteral("data"), QString::fromLatin1(image->data.toBase64())}};
        content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("image")}, {QStringLiteral("source"), source}});
    }
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), content}};
    return line(QJsonObject{{QStringLiteral("type"), QStringLiteral("user")}, {QStringLiteral("message"), message}});
}

QByteArray initializeRequest(const QString& id) {
    return line(controlRequestLine(id, QJsonObject{{QStringLiteral("subtype"), QStringLiteral("initialize")}}));
}

QByteArray interruptRequest(const QString& id) {
    return line(controlRequestLine(id, QJsonObject{{QStringLiteral("subtype"), QStringLiteral("interrupt")}}));
}

QByteArray controlRequest(const QString& id, const QString& subtype, const QVariantMap& fields) {
    QJsonObject request = QJsonObject::fromVariantMap(fields);
    request.insert(QStringLiteral("subtype"), subtype);
    return line(controlRequestLine(id, request));
}

QByteArray allow(const QString& requestID, const QByteArray& input,
                 const std::optional<QMap<QString, QString>>& answers) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(input, &error);
    QJsonObject updated = (error.error == QJsonParseError::NoError && document.isObject()) ? document.object()
                                                                                           : QJsonObject();
    if (answers) {
        QJsonObject given;
        for (auto it = answers->begin(); it != answers->end(); ++it)
            given.insert(it.key(), it.value());
        updated.insert(QStringLiteral("answers"), given);
    }
    const QJsonObject inner{{QStringLiteral("behavior"), QStringLiteral("allow")},
                            {QStringLiteral("updatedInput"), updated}};
    return line(controlResponseLine(QJsonObject{{QStringLiteral("subtype"), QStringLiteral("success")},
                                                {QStringLiteral("request_id"), requestID},
                                                {QStringLiteral("response"), inner}}));
}

QByteArray deny(const QString& requestID, const QString& message) {
    const QJsonObject inner{{QStringLiteral("behavior"), QStringLiteral("deny")}, {QStringLiteral("message"), message}};
    return line(controlResponseLine(QJsonObject{{QStringLiteral("subtype"), QStringLiteral("success")},
                                                {QStringLiteral("request_id"), requestID},
                                                {QStringLiteral("response"), inner}}));
}

QByteArray unsupported(const QString& requestID) {
    return line(controlResponseLine(QJsonObject{{QStringLiteral("subtype"), QStringLiteral("error")},
                                                {QStringLiteral("request_id"), requestID},
                                                {QStringLiteral("error"), QStringLiteral("Not supported by Kestro")}}));
}

qint64 contextWindow(const QJsonObject& contextUsage) {
    return ChatJson::integer(contextUsage, QLatin1StringView("maxTokens"))
        .value_or(ChatJson::integer(contextUsage, QLatin1StringView("rawMaxTokens")).value_or(0));
}

} // namespace kestro::ChatProtocol
