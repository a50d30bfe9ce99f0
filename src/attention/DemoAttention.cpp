/*
 * Keeps the items whose standardized project path equals the standardized folder, in their
 * incoming order; without a folder the result is empty.
 */
#include "attention/Demo.h"

#include "platform/Paths.h"

namespace kestro::Demo {

QList<AttentionItem> visibleAttention(const QList<AttentionItem>& items, const std::optional<QString>& folder) {
    if (!folder)
        return {};
    const QString path = Paths::standardized(*folder);
    QList<AttentionItem> visible;
    for (const AttentionItem& item : items) {
        if (Paths::standardized(item.project) == path)
            visible.append(item);
    }
    return visible;
}

} // namespace kestro::Demo
