#pragma once

#include "attention/AttentionItem.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace kestro {

// What the attention pill and list say about a waiting agent: who asks, how
// long it has waited, whether it runs in the window's own project.
namespace AttentionText {

// The compact waiting time from `since` to `now`: "now" under a minute (and
// for a `since` in the future), else whole minutes ("12m"), hours ("3h") or
// days ("2d"), cut toward zero. Not localized.
QString age(const QDateTime& since, const QDateTime& now);

// Whether `project` (as the tracker stores it, standardized) is the folder
// open in the window; never without an open folder.
bool isHere(const std::optional<QString>& windowFolder, const QString& project);

// The project's space name, trimmed, or the folder's name without one.
QString projectName(const QString& project);

// Who asks: "Claude" for the window's own project, else the project's name.
QString sender(const AttentionItem& item, bool here);

// A text as one line shows it: line breaks and tabs become spaces.
QString oneLine(QString text);

} // namespace AttentionText

} // namespace kestro
