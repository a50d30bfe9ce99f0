#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace kestro {

// An image in a message or a tool result: its encoded bytes, or where it can
// be loaded from, with its media type when known.
struct ChatImage {
    std::optional<QByteArray> data;
    std::optional<QUrl> url;
    std::optional<QString> mediaType;

    bool operator==(const ChatImage&) const = default;
};

} // namespace kestro
