#include "chat/ChatAttachments.h"

#include "platform/Background.h"
#include "platform/RegularFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>

#include <memory>

namespace kestro::ChatAttachments {

namespace {

const QString kPngType = QStringLiteral("image/png");
const QString kTiffType = QStringLiteral("image/tiff");
const QString kUriListType = QStringLiteral("text/uri-list");
const QString kUnreadImage = QStringLiteral("The image could not be read, so it was not attached.");

bool namesImage(const QString& path) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() && type.name().startsWith(QLatin1String("image/"));
}

// The most of a file kept whole as it came when it is too large to decode
// (a PNG): beyond it the file goes as a reference.
constexpr qint64 kMostKeptBytes = 256LL * 1024 * 1024;

// An image read from a device: its pixels, or none, and whether it is a
// PNG that the reader refused only for the memory its pixels would take.
struct Decoded {
    QImage image;
    bool isLargePng = false;
};

// Decodes through a reader that refuses what would take more memory than
// Qt's allocation limit, so a huge or hostile image fails instead of
// exhausting memory.
Decoded decodeFrom(QIODevice& device) {
    QImageReader reader(&device);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    const QByteArray format = reader.format();
    Decoded decoded{reader.read()};
    // Eight bytes a pixel covers the widest form a PNG decodes to: a
    // failure below that was not for its size.
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    decoded.isLargePng = decoded.image.isNull() && format == "png" && size.isValid() && limit > 0 &&
                         qint64(size.width()) * size.height() * 8 > limit;
    return decoded;
}

// Whether `data` ends as a whole PNG does: a cut-off one is not kept.
bool endsAsPng(const QByteArray& data) {
    static const QByteArray end("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
    return data.endsWith(end);
}

// The image attachment for what `device` holds: the PNG encoding of its
// picture, or, for a whole PNG too large to decode here, `original()`
// unchanged (it is already PNG); none when neither can be had.
std::optional<ChatAttachment> imageFrom(QIODevice& device,
                                        const std::function<std::optional<QByteArray>()>& original) {
    const Decoded decoded = decodeFrom(device);
    if (const auto data = png(decoded.image))
        return ChatAttachment::image(*data, kPngType);
    if (decoded.isLargePng)
        if (const auto data = original(); data && endsAsPng(*data))
            return ChatAttachment::image(*data, kPngType);
    return std::nullopt;
}

std::optional<ChatAttachment> imageFromFile(const QString& path) {
    QFile file;
    // Opened without waiting and as a regular file only: a FIFO or device
    // named like an image must not hang the worker.
    if (!RegularFile::open(file, path))
        return std::nullopt;
    return imageFrom(file, [&path] { return RegularFile::readAtMost(path, kMostKeptBytes); });
}

std::optional<ChatAttachment> imageFromBytes(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    return imageFrom(buffer, [&bytes] { return std::optional(bytes); });
}

std::optional<ChatAttachment> read(const Item& item) {
    if (const auto* path = std::get_if<Item::Path>(&item.value))
        return attachment(path->path);
    return imageFromBytes(std::get<Item::ImageData>(item.value).data);
}

QList<QString> localPaths(const QMimeData& data) {
    QList<QString> paths;
    if (!data.hasFormat(kUriListType))
        return paths;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(url.toLocalFile());
    return paths;
}

std::optional<QString> imageFormat(const QMimeData& data) {
    for (const QString& type : {kPngType, kTiffType})
        if (data.hasFormat(type))
            return type;
    return std::nullopt;
}

} // namespace

ChatAttachment attachment(const QString& path) {
    if (namesImage(path))
        if (auto image = imageFromFile(path))
            return std::move(*image);
    return ChatAttachment::file(QUrl::fromLocalFile(path));
}

std::optional<QByteArray> png(const QImage& image) {
    if (image.isNull())
        return std::nullopt;
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || data.isEmpty())
        return std::nullopt;
    return data;
}

QList<Item> items(const QMimeData& data) {
    QList<Item> found;
    for (const QString& path : localPaths(data))
        found.append(Item::path(path));
    if (!found.isEmpty())
        return found;
    if (const auto type = imageFormat(data))
        found.append(Item::image(data.data(*type)));
    return found;
}

bool canRead(const QMimeData& data) { return !localPaths(data).isEmpty() || imageFormat(data).has_value(); }

namespace {

// Reads item `index` on the pool and hands it on, then goes on with the
// next: one item at a time, each handed on as soon as it is ready and in
// order, and nothing more once the receiver is gone.
void loadFrom(std::shared_ptr<const QList<Item>> items, qsizetype index, QObject* receiver,
              std::shared_ptr<std::function<void(QList<ChatAttachment>)>> into,
              std::shared_ptr<std::function<void(QString)>> refused) {
    if (index >= items->size())
        return;
    Background::run(
        receiver, [items, index] { return read(items->at(index)); },
        [items, index, receiver, into, refused](std::optional<ChatAttachment> made) {
            if (made)
                (*into)({std::move(*made)});
            else if (*refused)
                (*refused)(kUnreadImage);
            loadFrom(items, index + 1, receiver, into, refused);
        });
}

} // namespace

void load(const QList<Item>& items, QObject* receiver, std::function<void(QList<ChatAttachment>)> into,
          std::function<void(QString)> refused) {
    if (items.isEmpty() || !into || !receiver)
        return;
    loadFrom(std::make_shared<const QList<Item>>(items), 0, receiver,
             std::make_shared<std::function<void(QList<ChatAttachment>)>>(std::move(into)),
             std::make_shared<std::function<void(QString)>>(std::move(refused)));
}

} // namespace kestro::ChatAttachments
