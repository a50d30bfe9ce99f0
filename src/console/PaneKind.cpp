#include "console/PaneKind.h"

namespace kestro {

QString rawValue(PaneKind kind) {
    switch (kind) {
    case PaneKind::shell:
        return QStringLiteral("shell");
    case PaneKind::claude:
        return QStringLiteral("claude");
    case PaneKind::chat:
        return QStringLiteral("chat");
    }
    return {};
}

std::optional<PaneKind> paneKind(const QString& raw) {
    for (const PaneKind kind : {PaneKind::shell, PaneKind::claude, PaneKind::chat}) {
        if (raw == rawValue(kind))
            return kind;
    }
    return std::nullopt;
}

} // namespace kestro
