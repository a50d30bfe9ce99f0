/*
 * Checks how a chat media item becomes a card. A table of items runs through
 * ChatMediaView::choose, and the card, address, height and title that come back are compared with
 * the expected ones. A second test asks make for widgets from video and audio items that have no
 * address, and expects null and an untouched parent.
 */
#include "chat/views/ChatMediaView.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kestro;
using Card = ChatMediaView::Card;

namespace {

// Callers give the caption before the markup, since more cases need a caption, but ChatMedia is
// filled with markup first. Both are optional strings, so swapping them would still compile.
ChatMedia mediaItem(ChatMedia::Kind kind, std::optional<QString> url, std::optional<QString> caption = std::nullopt,
               std::optional<QString> markup = std::nullopt) {
    return ChatMedia{QStringLiteral("m#1"), kind, url ? std::optional<QUrl>(QUrl(*url)) : std::nullopt, markup, caption};
}

TEST(ChatMediaView, ChoosesTheCardByKindAndAddress) {
    using K = ChatMedia::Kind;
    struct Case {
        const char* name;
        ChatMedia media;
        ChatMediaView::Choice choice;
    };
    // An empty expected choice stands for a default-made Choice, which is what an item without an
    // address or markup gets. A video-site address wins over the file ending: the page ending in
    // clip.webm becomes an embed whose address is built from 12345. For audio the ending decides
    // even on such a site. Without a caption the title is the decoded last part of the path, so
    // my%20song.mp3 reads "my song.mp3".
    const Case cases[] = {
        {"image", mediaItem(K::image, "file:///p/a.png"), {Card::image, QUrl("file:///p/a.png"), {}, {}}},
        {"video-site page ending in .webm", mediaItem(K::video, "https://vimeo.com/12345/clip.webm"),
         {Card::embed, QUrl("https://player.vimeo.com/video/12345"), {}, {}}},
        {"youtube", mediaItem(K::video, "https://www.youtube.com/watch?v=abc123"),
         {Card::embed, QUrl("https://www.youtube.com/embed/abc123"), {}, {}}},
        {"upper-case WEBM", mediaItem(K::video, "file:///p/CLIP.WEBM"), {Card::webPlayer, QUrl("file:///p/CLIP.WEBM"), {}, {}}},
        {"webm on the web", mediaItem(K::video, "https://h.test/v.webm"), {Card::webPlayer, QUrl("https://h.test/v.webm"), {}, {}}},
        {"mp4", mediaItem(K::video, "file:///p/a.mp4"), {Card::video, QUrl("file:///p/a.mp4"), {}, {}}},
        {"video without address", mediaItem(K::video, std::nullopt), {}},
        {"ogg sound", mediaItem(K::audio, "file:///p/track.ogg"), {Card::webPlayer, QUrl("file:///p/track.ogg"), 64, {}}},
        {"audio is never a video site", mediaItem(K::audio, "https://youtu.be/abc123.mp3"),
         {Card::audio, QUrl("https://youtu.be/abc123.mp3"), {}, "abc123.mp3"}},
        {"mp3 by file name", mediaItem(K::audio, "file:///p/my%20song.mp3"), {Card::audio, QUrl("file:///p/my%20song.mp3"), {}, "my song.mp3"}},
        {"mp3 with caption", mediaItem(K::audio, "file:///p/a.mp3", "Theme"), {Card::audio, QUrl("file:///p/a.mp3"), {}, "Theme"}},
        {"audio without address", mediaItem(K::audio, std::nullopt), {}},
        {"inline svg", mediaItem(K::svg, std::nullopt, std::nullopt, "<svg/>"), {Card::illustration, {}, {}, {}}},
        {"inline html", mediaItem(K::html, std::nullopt, std::nullopt, "<p>x</p>"), {Card::illustration, {}, {}, {}}},
        {"html page", mediaItem(K::html, "file:///p/index.html"), {Card::illustration, QUrl("file:///p/index.html"), {}, {}}},
    };
    for (const Case& c : cases) {
        const ChatMediaView::Choice choice = ChatMediaView::choose(c.media);
        // Compared as int so that a mismatch prints as plain numbers.
        EXPECT_EQ(int(choice.card), int(c.choice.card)) << c.name;
        EXPECT_EQ(choice.url, c.choice.url) << c.name;
        EXPECT_EQ(choice.height, c.choice.height) << c.name;
        EXPECT_EQ(choice.title, c.choice.title) << c.name;
    }
}

TEST(ChatMediaView, AnItemWithoutACardMakesNothing) {
    QWidget parent;
    EXPECT_EQ(ChatMediaView::make(mediaItem(ChatMedia::Kind::video, std::nullopt), &parent), nullptr);
    EXPECT_EQ(ChatMediaView::make(mediaItem(ChatMedia::Kind::audio, std::nullopt), &parent), nullptr);
    // A null result alone would not reveal a widget that was created under the parent and then
    // left there.
    EXPECT_TRUE(parent.children().isEmpty());
}

} // namespace
