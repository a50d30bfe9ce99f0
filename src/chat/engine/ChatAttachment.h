#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <variant>

namespace kestro {

// An image or a file that the user attached to a turn. Every attachment is
// made with a fresh id, so two attachments of one file are still two.
struct ChatAttachment {
    struct Image {
        QByteArray data;
        QString mediaType;
        bool operator==(const Image&) const = default;
    };
    struct File {
        QUrl url;
        bool operator==(const File&) const = default;
    };
    using Kind = std::variant<Image, File>;

    static ChatAttachment image(QByteArray data, QString mediaType = QStringLiteral("image/png")) {
        return {QUuid::createUuid(), Image{std::move(data), std::move(mediaType)}};
    }
    static ChatAttachment file(QUrl url) { return {QUuid::createUuid(), File{std::move(url)}}; }

    QUuid id;
    Kind kind;

    bool operator==(const ChatAttachment&) const = default;
};

} // namespace kestro
