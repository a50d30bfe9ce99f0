#pragma once

#include "spaces/SpaceTheme.h"

#include <QString>

namespace kestro {

// One entry of the project switcher: a running project app, or the home
// item that opens the host's projects home when no project app runs.
struct SwitcherItem {
    // The project folder's standardized path; kHomeID for the home item.
    QString id;
    // The space's name, trimmed, or the folder's last path component.
    QString name;
    SpaceTheme space;
    // Claude processes working in the folder; 0 until a scan counts them.
    qint64 claudes = 0;
    // A Claude of the project waits for the user.
    bool waiting = false;

    static constexpr char kHomeID[] = "kestro.home";
    // The host's own entry: "Kestro" in the mark's colour.
    static const SwitcherItem& home();

    bool operator==(const SwitcherItem&) const = default;
};

} // namespace kestro
