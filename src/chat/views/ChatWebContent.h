#pragma once

#include <QUrl>

namespace kestro {

// What a chat web view shows: a page to load by its address (an HTML page,
// an illustration file or a media file, local or on the web), or a video
// service's player address, shown inside a generated page that holds it in
// an iframe. Two values are equal when both kind and address are.
struct ChatWebContent {
    enum class Kind { Page, Embed };

    Kind kind = Kind::Page;
    QUrl url;

    static ChatWebContent page(const QUrl& url) { return {Kind::Page, url}; }
    static ChatWebContent embed(const QUrl& url) { return {Kind::Embed, url}; }

    friend bool operator==(const ChatWebContent&, const ChatWebContent&) = default;
};

} // namespace kestro
