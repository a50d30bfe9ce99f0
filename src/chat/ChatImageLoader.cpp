/*
 * Turns a ChatImage, or an address, into a decoded QImage, reduced on request for a small view.
 * source() picks one origin and decodeLocal() switches on it, so inline bytes win even when an
 * address is set too. Web images take another path: fetchImage() gets the bytes, then has them
 * decoded through Background::run. Both paths meet in decode(), and a null QImage stands for each
 * failure, so callers have one case to test.
 */
#include "chat/ChatImageLoader.h"

#include "platform/Background.h"
#include "platform/NetworkParts.h"
#include "platform/RegularFile.h"

#include <QBuffer>
#include <QImageReader>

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
    // Applies the orientation stored in the file, such as a camera's EXIF tag; without it such
    // photos would show on their side.
    reader.setAutoTransform(true);
    return reader.read();
}

QImage shrunk(QImage image, QSize most) {
    if (image.isNull())
        return image;
    const QSize size = image.size();
    const double factor = std::min(most.width() > 0 ? double(most.width()) / size.width() : 1.0,
                                   most.height() > 0 ? double(most.height()) / size.height() : 1.0);
    if (factor >= 1.0)
        return image;
    // With 4000x3000 and bounds of 400x0 the factors are 0.1 and 1.0; the smaller one gives
    // 400x300 and a ratio of 0.1. A very flat picture could round to nothing: 10000x10 at width
    // 100 gives a height of 0.1, which is kept at 1.
    const QSize kept(std::max(1, qRound(size.width() * factor)), std::max(1, qRound(size.height() * factor)));
    // Four bytes a pixel, in the form drawn fastest: a 16-bit PNG decodes
    // at eight.
    QImage smaller = image.scaled(kept, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                  : QImage::Format_RGB32);
    smaller.setDevicePixelRatio(image.devicePixelRatio() * kept.width() / size.width());
    // Lets go of the large pixels before memory is handed back; the size and ratio above had to be
    // read first.
    image = QImage();
    Background::handBackFreeMemory();
    return smaller;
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

QImage decodeLocal(const ChatImage& image, QSize most) { return shrunk(decodeLocal(image), most); }

Fetch fetchImage(const QUrl& url, QObject* receiver, std::function<void(QImage)> done) {
    return NetworkParts::get().fetch(
        url, {kMostBytes, kFetchTimeoutMs}, receiver,
        [receiver, done = std::move(done)](std::optional<QByteArray> bytes) {
            if (!bytes) {
                done({});
                return;
            }
            Background::run(receiver, [bytes = std::move(*bytes)] { return decode(bytes); }, done);
        });
}

void abort(const Fetch& fetch) {
    if (fetch)
        NetworkParts::get().abort(fetch.data());
}

bool opensAsPage(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isFetched(const QUrl& url) { return opensAsPage(url) || url.scheme().toLower() == QLatin1String("data"); }

} // namespace kestro::ChatImageLoader
