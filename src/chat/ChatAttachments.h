#pragma once

#include "chat/engine/ChatAttachment.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

class QMimeData;
class QObject;

namespace kestro {

// Files and images the user brings into the composer (the attach button,
// a paste, a drop) made into attachments: an image that decodes travels as
// PNG data, anything else as a reference to its file.
namespace ChatAttachments {

// One thing brought in, before it is read: a local file or folder, or the
// bytes of an image put on the clipboard or dragged.
struct Item {
    struct Path {
        QString path;
    };
    struct ImageData {
        QByteArray data;
    };
    std::variant<Path, ImageData> value;

    static Item path(QString path) { return {Path{std::move(path)}}; }
    static Item image(QByteArray data) { return {ImageData{std::move(data)}}; }
};

// The attachment for the file at `path`: when its name's extension names an
// image type and the file decodes, the image as PNG ("image/png"), a PNG
// too large to decode here as it is;
// otherwise a file attachment with the path's URL (folders, unreadable or
// vanished files, images that do not decode). Reads and decodes the file:
// never on the main thread.
ChatAttachment attachment(const QString& path);
// The image encoded as PNG; none when it is null or cannot be encoded.
std::optional<QByteArray> png(const QImage& image);

// What `data` holds to attach, in its order: its local files when it has
// any (nothing else then), else its PNG or TIFF image, else nothing (text
// and web links are never attachments). Cheap: reads no file.
QList<Item> items(const QMimeData& data);
// Whether `data` holds anything `items` would return.
bool canRead(const QMimeData& data);

// Reads `items` one after the other on a worker thread and hands each
// usable one to `into` as a one-element list on the thread of `receiver`
// as soon as it is ready, in the items' order; nothing once `receiver` is
// gone. Image data that cannot be read (a file always gives an
// attachment) is told to `refused`, when given, with a sentence for the
// user. Returns at once.
void load(const QList<Item>& items, QObject* receiver, std::function<void(QList<ChatAttachment>)> into,
          std::function<void(QString)> refused = {});

// Asks the user for files and folders to attach, starting in `folder`;
// the chosen paths, none when cancelled. The application installs the
// dialog; the composer is handed it.
using Chooser = std::function<QStringList(const QString& folder)>;

} // namespace ChatAttachments
} // namespace kestro
