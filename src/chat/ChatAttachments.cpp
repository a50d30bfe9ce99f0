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

bool namesImage(const QString& path) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() && type.name().startsWith(QLatin1String("image/"));
}

// Decodes through a reader that refuses what would take more memory than
// Qt's allocation limit, so a huge or hostile image fails instead of
// exhausting memory.
QImage decodeFrom(QIODevice& device) {
    QImageReader reader(&device);
    reader.setAutoTransform(true);
    return reader.read();
}

QImage decodeFile(const QString& path) {
    QFile file;
    // Opened without waiting and as a regular file only: a FIFO or device
    // named like an image must not hang the worker.
    if (!RegularFile::open(file, path))
        return {};
    return decodeFrom(file);
}

QImage decodeBytes(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    return decodeFrom(buffer);
}

std::optional<ChatAttachment> read(const Item& item) {
    if (const auto* path = std::get_if<Item::Path>(&item.value))
        return attachment(path->path);
    const auto& image = std::get<Item::ImageData>(item.value);
    if (const auto data = png(decodeBytes(image.data)))
        return ChatAttachment::image(*data, kPngType);
    return std::nullopt;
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
        if (const auto data = png(decodeFile(path)))
            return ChatAttachment::image(*data, kPngType);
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
              std::shared_ptr<std::function<void(QList<ChatAttachment>)>> into) {
    if (index >= items->size())
        return;
    Background::run(
        receiver, [items, index] { return read(items->at(index)); },
        [items, index, receiver, into](std::optional<ChatAttachment> made) {
            if (made)
                (*into)({std::move(*made)});
            loadFrom(items, index + 1, receiver, into);
        });
}

} // namespace

void load(const QList<Item>& items, QObject* receiver, std::function<void(QList<ChatAttachment>)> into) {
    if (items.isEmpty() || !into || !receiver)
        return;
    loadFrom(std::make_shared<const QList<Item>>(items), 0, receiver,
             std::make_shared<std::function<void(QList<ChatAttachment>)>>(std::move(into)));
}

} // namespace kestro::ChatAttachments
