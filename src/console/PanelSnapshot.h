#pragma once

#include "console/GroupSnapshot.h"
#include "platform/Expected.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>

namespace kestro {

// One saved console: whether it was shown, the editor's share of the split,
// its tabs and which tab was active. A project's terminal layout file holds
// one of these.
struct PanelSnapshot {
    bool isVisible = false;
    // Stored as it was, not clamped.
    double editorFraction = 0.5;
    int activeGroupIndex = 0;
    QList<GroupSnapshot> groups;

    QJsonObject toJson() const;
    QByteArray toJsonBytes() const;
    static Expected<PanelSnapshot> fromJson(const QJsonValue& value);
    // Decodes a whole layout file; any fault anywhere fails the whole.
    static Expected<PanelSnapshot> fromJsonBytes(const QByteArray& bytes);

    bool operator==(const PanelSnapshot&) const = default;
};

} // namespace kestro
