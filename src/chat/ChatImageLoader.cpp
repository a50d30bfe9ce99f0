#include "chat/ChatImageLoader.h"

#include "platform/Background.h"
#include "platform/RegularFile.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace kestro::ChatImageLoader {

Source source(const ChatImage& image) {
    if (image.data)
        return Source::data;
    if (image.url && image.url->isLocalFile())
        return Source::file;
    if (image.url && !image.url->isEmpty())
        return Source::web;
    return Source::none;
}

QImage decode(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read();
}

QImage decodeLocal(const ChatImage& image) {
    switch (source(image)) {
    case Source::data:
        return image.data->size() > kMostBytes ? QImage() : decode(*image.data);
    case Source::file: {
        const std::optional<QByteArray> bytes = RegularFile::readAtMost(image.url->toLocalFile(), kMostBytes);
        return bytes ? decode(*bytes) : QImage();
    }
    case Source::web:
    case Source::none:
        break;
    }
    return {};
}

QNetworkReply* fetch(const QUrl& url) {
    static QNetworkAccessManager* manager = [] {
        auto* m = new QNetworkAccessManager;
        m->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        m->setTransferTimeout(kFetchTimeoutMs);
        return m;
    }();
    QNetworkRequest request(url);
    request.setTransferTimeout(kFetchTimeoutMs);
    QNetworkReply* reply = manager->get(request);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kMostBytes || total > kMostBytes)
            reply->abort();
    });
    return reply;
}

QNetworkReply* fetchImage(const QUrl& url, QObject* receiver, std::function<void(QImage)> done) {
    QNetworkReply* reply = fetch(url);
    QObject::connect(reply, &QNetworkReply::finished, receiver, [reply, receiver, done = std::move(done)] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            done({});
            return;
        }
        Background::run(receiver, [bytes = reply->readAll()] { return decode(bytes); }, done);
    });
    return reply;
}

bool opensAsPage(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isFetched(const QUrl& url) { return opensAsPage(url) || url.scheme().toLower() == QLatin1String("data"); }

} // namespace kestro::ChatImageLoader
