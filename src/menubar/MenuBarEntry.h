#pragma once

#include "projects/PresenceScanner.h"

#include <QDateTime>
#include <QString>

namespace kestro {

// One project as the menu-bar panel lists it.
struct MenuBarEntry {
    // As the projects library lists it (already standardized); also the
    // entry's identity.
    QString folder;
    // The space's name, or the folder's name without one.
    QString name;
    // The project's own app runs.
    bool isRunning = false;
    // The latest activity in the project; the distant past when unknown.
    QDateTime lastActivity;
    ProjectPresence presence;

    const QString& id() const { return folder; }
    bool operator==(const MenuBarEntry&) const = default;
};

} // namespace kestro
