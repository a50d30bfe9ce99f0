#pragma once

#include "kit/Zoom.h"
#include "platform/DynamicColor.h"

#include <QMetaType>

namespace kestro {

// What a pane hands the chat views it holds: the colour behind the chat, the
// zoom area whose factor applies and a factor for the chat's sizes. A view
// finds it as the "chatSurface" property on itself or its nearest ancestor.
struct ChatSurface {
    static constexpr const char* kProperty = "chatSurface";

    DynamicColor background;
    Zoom::Area zoom = Zoom::Area::terminal;
    double scale = 1.0;

    bool operator==(const ChatSurface&) const = default;

    // The surface set on `widget` or its nearest ancestor, if any.
    static std::optional<ChatSurface> of(const QObject* widget);
};

} // namespace kestro

Q_DECLARE_METATYPE(kestro::ChatSurface)
