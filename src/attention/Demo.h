#pragma once

#include "attention/AttentionItem.h"
#include "attention/UsageReader.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestro {

// The demo mode switch, decided once per process.
namespace Demo {

// True when the environment variable KESTRO_DEMO or the launch argument
// "-KestroDemo <value>" is truthy, or when this space app's folder is listed
// in the shared suite's "demoFolders". Decided at the first read and fixed for
// the life of the process.
bool isActive();

// The decision itself. Truthy: "1", "yes", "true" or "on" in any letter case.
// Folders are compared as standardized paths.
bool resolve(const QString& environmentValue, const std::optional<QString>& argument,
             const std::optional<QString>& folder, const QStringList& demoFolders);

// The sample usage shown in demo mode: a Max plan with 18 % of the session
// used (resetting 2 h 14 min after `now`) and 34 % of the week (3 days 5 h).
UsageReader::Snapshot usage(const QDateTime& now);

// The waiting agents a window shows in demo mode: those of its own project
// folder, none in the host (no folder).
QList<AttentionItem> visibleAttention(const QList<AttentionItem>& items, const std::optional<QString>& folder);

} // namespace Demo
} // namespace kestro
