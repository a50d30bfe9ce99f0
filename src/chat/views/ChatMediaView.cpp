#include "chat/views/ChatMediaView.h"

#include "browser/WebParts.h"
#include "chat/ChatMediaExtractor.h"
#include "chat/views/ChatImageCard.h"
#include "platform/MediaParts.h"

#include <QFileInfo>

namespace kestro::ChatMediaView {

namespace {

QString lowerExtension(const QUrl& url) { return QFileInfo(url.path()).suffix().toLower(); }

bool isWebOnly(const QUrl& url) { return ChatMediaExtractor::webOnlyExtensions().contains(lowerExtension(url)); }

QString lastPathComponent(const QUrl& url) { return url.fileName(); }

} // namespace

Choice choose(const ChatMedia& media) {
    switch (media.kind) {
    case ChatMedia::Kind::image:
        return {Card::image, media.url.value_or(QUrl()), std::nullopt, {}};
    case ChatMedia::Kind::video:
        if (!media.url)
            return {};
        if (const std::optional<QUrl> player = ChatMediaExtractor::embedURL(*media.url))
            return {Card::embed, *player, std::nullopt, {}};
        if (isWebOnly(*media.url))
            return {Card::webPlayer, *media.url, std::nullopt, {}};
        return {Card::video, *media.url, std::nullopt, {}};
    case ChatMedia::Kind::audio:
        if (!media.url)
            return {};
        if (isWebOnly(*media.url))
            return {Card::webPlayer, *media.url, kAudioStripHeight, {}};
        return {Card::audio, *media.url, std::nullopt, media.caption.value_or(lastPathComponent(*media.url))};
    case ChatMedia::Kind::html:
    case ChatMedia::Kind::svg:
        return {Card::illustration, media.url.value_or(QUrl()), std::nullopt, {}};
    }
    return {};
}

QWidget* make(const ChatMedia& media, QWidget* parent) {
    const Choice choice = choose(media);
    switch (choice.card) {
    case Card::image:
        return new ChatImageCard(media, parent);
    case Card::embed:
        return WebParts::get().embedCard(choice.url, parent);
    case Card::webPlayer:
        return WebParts::get().webPlayerCard(choice.url, choice.height, parent);
    case Card::video:
        return MediaParts::get().videoCard(choice.url, parent);
    case Card::audio:
        return MediaParts::get().audioCard(choice.url, choice.title, parent);
    case Card::illustration:
        return WebParts::get().illustrationCard(media, parent);
    case Card::none:
        break;
    }
    return nullptr;
}

void update(QWidget* card, const ChatMedia& media) {
    if (auto* image = qobject_cast<ChatImageCard*>(card))
        image->setMedia(media);
    else if (auto* parts = WebParts::loaded())
        parts->setIllustration(card, media);
}

} // namespace kestro::ChatMediaView
