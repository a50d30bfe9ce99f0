#pragma once

#include "console/PaneSnapshot.h"
#include "platform/Expected.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kestro {

// One saved console tab: its panes from left to right and the focused one.
struct GroupSnapshot {
    QList<PaneSnapshot> panes;
    int focusedIndex = 0;
    std::optional<QString> name;

    QJsonObject toJson() const;
    static Expected<GroupSnapshot> fromJson(const QJsonValue& value);

    bool operator==(const GroupSnapshot&) const = default;
};

} // namespace kestro
