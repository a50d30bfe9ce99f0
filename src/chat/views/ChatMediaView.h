#pragma once

#include "chat/ChatMedia.h"

#include <QString>
#include <QUrl>

#include <optional>

class QWidget;

namespace kestro {

// The one way from a media item under a message to its card: the kind and
// the address choose the card, which is made with no padding or frame of its
// own. A video-site page gets the site's player before any test of its file
// type; video and audio files the desktop's player does not take play in a
// web view; an item the chosen card cannot show gets no card at all.
namespace ChatMediaView {

enum class Card { none, image, embed, webPlayer, video, audio, illustration };

struct Choice {
    Card card = Card::none;
    // The embed card's player address, else the item's own.
    QUrl url;
    // The web player's fixed height (the audio strip); none for 16:9.
    std::optional<int> height;
    // The audio card's title.
    QString title;
    bool operator==(const Choice&) const = default;
};

// The web player's height for sound.
constexpr int kAudioStripHeight = 64;

Choice choose(const ChatMedia& media);
// The card of the item, a child of `parent`; none when no card applies.
QWidget* make(const ChatMedia& media, QWidget* parent);
// Shows a later version of the item in the card `make` gave for it.
void update(QWidget* card, const ChatMedia& media);

} // namespace ChatMediaView

} // namespace kestro
