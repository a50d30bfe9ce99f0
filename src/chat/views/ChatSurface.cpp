/*
 * Finds the nearest ChatSurface property from an object up through its parents; a null object
 * gives no surface.
 */
#include "chat/views/ChatSurface.h"

#include <QVariant>

namespace kestro {

std::optional<ChatSurface> ChatSurface::of(const QObject* widget) {
    for (const QObject* o = widget; o; o = o->parent()) {
        const QVariant value = o->property(kProperty);
        if (value.canConvert<ChatSurface>())
            return value.value<ChatSurface>();
    }
    return std::nullopt;
}

} // namespace kestro
