#include "attention/Demo.h"

#include "platform/Paths.h"

namespace kestro::Demo {

QList<ClaudeAttention::Item> visibleAttention(const QList<ClaudeAttention::Item>& items,
                                              const std::optional<QString>& folder) {
    if (!folder)
        return {};
    const QString path = Paths::standardized(*folder);
    QList<ClaudeAttention::Item> visible;
    for (const ClaudeAttention::Item& item : items) {
        if (Paths::standardized(item.project) == path)
            visible.append(item);
    }
    return visible;
}

} // namespace kestro::Demo
