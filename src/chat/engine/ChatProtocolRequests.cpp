/*
 * Builds the newline-terminated JSON lines that go to the agent: user prompts, control requests
 * and answers to requests the agent made. The builders assemble a QJsonObject, wrap it in a
 * request, response or user envelope and let line() turn it into bytes. File attachments end up as
 * @ mentions in the prompt text, while images travel as base64 content blocks beside it. Nothing
 * here keeps state, so the caller has to hold on to the request ids that pair an answer with its
 * request.
 */
#include "chat/engine/ChatProtocol.h"
#include "chat/engine/ChatJson.h"

#include "platform/Uuid.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <functional>

namespace kestro::ChatProtocol {

namespace {

bool containsWhitespace(const QString& s) {
    for (QChar c : s) {
        if (c.isSpace())
            return true;
    }
    return false;
}

// The id sits at the top level here, and `request` has to bring its own "subtype".
QJsonObject controlRequestLine(const QString& id, QJsonObject request) {
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("control_request")},
                       {QStringLiteral("request_id"), id},
                       {QStringLiteral("request"), request}};
}

// Unlike in a request, the request id belongs inside `response`, so callers put it there
// themselves.
QJsonObject controlResponseLine(QJsonObject response) {
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("control_response")},
                       {QStringLiteral("response"), response}};
}

} // namespace

// Compact JSON escapes line breaks inside strings, so the newline appended here is the only one
// and ends the object for a reader that goes line by line.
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

// With the folder /work/app, the files /work/app/src/a.cpp and /tmp/my notes.txt and the text "Fix
// it", the result is @src/a.cpp @"/tmp/my notes.txt", a blank line and then "Fix it". Attachments
// other than files are passed over here; userLine() takes up the images.
QString promptText(const QString& text, const QList<ChatAttachment>& attachments, const QUrl& folder) {
    const QString root = QDir::cleanPath(folder.toLocalFile());
    // The trailing slash keeps a sibling such as /work/app2/x from passing as a path inside
    // /work/app.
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

namespace {

QJsonObject imageBlock(const QString& mediaType, const QString& data) {
    const QJsonObject source{{QStringLiteral("type"), QStringLiteral("base64")},
                             {QStringLiteral("media_type"), mediaType},
                             {QStringLiteral("data"), data}};
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("image")}, {QStringLiteral("source"), source}};
}

// Appends `data` in standard padded base64, as QByteArray::toBase64 gives
// it, straight into `out`: no copy of the encoded megabytes is made.
void appendBase64(QByteArray& out, QByteArrayView data) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const qsizetype start = out.size();
    // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8. The
    // pointer is taken after the resize, which may move the buffer.
    out.resize(start + (data.size() + 2) / 3 * 4);
    char* to = out.data() + start;
    // Read as unsigned, because a signed byte of 0x80 or more would spread its sign into the
    // higher bits of the group.
    const auto* in = reinterpret_cast<const unsigned char*>(data.data());
    qsizetype i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        // The group stays below 2^24, so its top six bits need no mask to be a valid index.
        const quint32 triple = quint32(in[i]) << 16 | quint32(in[i + 1]) << 8 | in[i + 2];
        *to++ = alphabet[triple >> 18];
        *to++ = alphabet[(triple >> 12) & 63];
        *to++ = alphabet[(triple >> 6) & 63];
        *to++ = alphabet[triple & 63];
    }
    // One byte left gives two characters and "==", two bytes give three and "=". The single byte
    // "M" (0x4D) becomes "TQ==".
    if (const qsizetype rest = data.size() - i; rest > 0) {
        const quint32 triple = quint32(in[i]) << 16 | (rest == 2 ? quint32(in[i + 1]) << 8 : 0);
        *to++ = alphabet[triple >> 18];
        *to++ = alphabet[(triple >> 12) & 63];
        *to++ = rest == 2 ? alphabet[(triple >> 6) & 63] : '=';
        *to++ = '=';
    }
}

// Puts the text block first, unless the prompt is empty, and then one block per image in list
// order. `data` is called once per image with its index, so an empty function will do only when
// there are no images.
QByteArray userLineWith(const QString& prompt, const QList<const ChatAttachment::Image*>& images,
                        const std::function<QString(qsizetype)>& data) {
    QJsonArray content;
    if (!prompt.isEmpty())
        content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), prompt}});
    for (qsizetype i = 0; i < images.size(); ++i)
        content.append(imageBlock(images[i]->mediaType, data(i)));
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), content}};
    return line(QJsonObject{{QStringLiteral("type"), QStringLiteral("user")}, {QStringLiteral("message"), message}});
}

} // namespace

QByteArray userLine(const QString& text, const QList<ChatAttachment>& attachments, const QUrl& folder) {
    const QString prompt = promptText(text, attachments, folder);
    QList<const ChatAttachment::Image*> images;
    for (const ChatAttachment& attachment : attachments)
        if (const auto* image = std::get_if<ChatAttachment::Image>(&attachment.kind))
            images.append(image);
    if (images.isEmpty())
        return userLineWith(prompt, images, {});
    // Base64 never needs escaping in JSON, so the line is built around a
    // marker and the encoded images are put in its place as they are:
    // building and escaping megabytes of picture as JSON text would hold
    // the window for a large one. The bytes are the same either way.
    const QString marker = QStringLiteral("image-data-") + Uuid::lowercase(QUuid::createUuid());
    // The images share one marker, so it is their order alone that tells which marker belongs to
    // which image.
    const QByteArray shell = userLineWith(prompt, images, [&](qsizetype) { return marker; });
    const QByteArray quoted = '"' + marker.toLatin1() + '"';
    // If the quoted marker does not occur exactly once per image, the places cannot be matched up,
    // and the line is built with the real data in the JSON instead.
    if (shell.count(quoted) != images.size())
        return userLineWith(prompt, images,
                            [&](qsizetype i) { return QString::fromLatin1(images[i]->data.toBase64()); });
    // Each quoted marker gives way to the encoded image and its two quotes, so this is the final
    // length and the appends below need no reallocation.
    qsizetype size = shell.size();
    for (const ChatAttachment::Image* image : std::as_const(images))
        size += (image->data.size() + 2) / 3 * 4 + 2 - quoted.size();
    QByteArray bytes;
    bytes.reserve(size);
    qsizetype from = 0;
    // One pass over the shell: the text up to the next marker is copied as it is, the image is
    // written between new quotes, and `from` moves behind the marker so that the next search finds
    // the following one.
    for (const ChatAttachment::Image* image : std::as_const(images)) {
        const qsizetype at = shell.indexOf(quoted, from);
        bytes.append(QByteArrayView(shell).sliced(from, at - from));
        bytes.append('"');
        appendBase64(bytes, image->data);
        bytes.append('"');
        from = at + quoted.size();
    }
    // What follows the last image, including the newline from line().
    bytes.append(QByteArrayView(shell).sliced(from));
    return bytes;
}

QByteArray initializeRequest(const QString& id) {
    return line(controlRequestLine(id, QJsonObject{{QStringLiteral("subtype"), QStringLiteral("initialize")}}));
}

QByteArray interruptRequest(const QString& id) {
    return line(controlRequestLine(id, QJsonObject{{QStringLiteral("subtype"), QStringLiteral("interrupt")}}));
}

QByteArray controlRequest(const QString& id, const QString& subtype, const QVariantMap& fields) {
    QJsonObject request = QJsonObject::fromVariantMap(fields);
    // Inserted after the fields, so a "subtype" among them cannot replace the one asked for.
    request.insert(QStringLiteral("subtype"), subtype);
    return line(controlRequestLine(id, request));
}

// Sends the tool's input back as the input to run with. Input that does not parse, or is not an
// object, becomes an empty object. Given answers replace an "answers" key of the input, even when
// the map is empty; without them the key is left as it was.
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

// A refusal still has the subtype "success", since the request itself was answered; the verdict is
// in "behavior". Only unsupported() reports an error.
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

// Falls back from maxTokens to rawMaxTokens and then to 0, so a caller has to take 0 as no known
// window.
qint64 contextWindow(const QJsonObject& contextUsage) {
    return ChatJson::integer(contextUsage, QLatin1StringView("maxTokens"))
        .value_or(ChatJson::integer(contextUsage, QLatin1StringView("rawMaxTokens")).value_or(0));
}

} // namespace kestro::ChatProtocol
