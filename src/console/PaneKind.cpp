#include "console/PaneKind.h"

#include "platform/EnumNames.h"

namespace kestro {

namespace {

constexpr std::pair<PaneKind, const char*> kRows[] = {
    {PaneKind::shell, "shell"},
    {PaneKind::claude, "claude"},
    {PaneKind::chat, "chat"},
};
constexpr EnumNames kNames(kRows);

} // namespace

QString rawValue(PaneKind kind) { return kNames.name(kind); }

std::optional<PaneKind> paneKind(const QString& raw) { return kNames.value(raw); }

} // namespace kestro
