#pragma once

#include <QList>
#include <QString>

namespace kestro {

// The agent's four permission modes with the texts the application shows.
namespace PermissionModes {

struct Mode {
    // The agent's identifier of the mode: what is sent and what it reports.
    QString mode;
    QString name;
    QString detail;
    // The symbol's name in the application's symbol set.
    QString symbol;

    const QString& id() const { return mode; }
    bool operator==(const Mode&) const = default;
};

// Ask, Accept Edits, Plan, Bypass: the order they are shown and matched in.
const QList<Mode>& all();

} // namespace PermissionModes
} // namespace kestro
