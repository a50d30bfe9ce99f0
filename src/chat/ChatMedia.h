#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace kestro {

// One media item under an assistant message: a picture, a video, a sound,
// a page or an illustration that the message names or wrote. Exactly one of
// `url` and `markup` is set; an item with markup is html or svg and has no
// caption.
struct ChatMedia {
    enum class Kind { image, video, audio, html, svg };

    // The message's id, "#", and the stable hash of the item's key: the same
    // on every scan of the same message.
    QString id;
    Kind kind = Kind::image;
    // A web address (http or https, with a host) or the file URL of an
    // existing file that is not a folder.
    std::optional<QUrl> url;
    // An inline illustration's source, exactly as written between its fences.
    std::optional<QString> markup;
    std::optional<QString> caption;

    bool operator==(const ChatMedia&) const = default;
};

} // namespace kestro
