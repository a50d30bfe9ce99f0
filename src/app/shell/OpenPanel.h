#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kestro::OpenPanel {

// Asks, in a modal dialog, for one folder or one file to open; none when the
// user cancels.
std::optional<QString> run();

// Asks, in a modal dialog, for one folder (files cannot be chosen),
// starting in `startIn`; none when the user cancels.
std::optional<QString> chooseFolder(const QString& startIn, const QString& prompt, const QString& message);

// Asks, in the same dialog, for any number of files and folders to attach,
// starting in `folder` (the home folder when empty); none when the user
// cancels.
QStringList chooseAttachments(const QString& folder);

} // namespace kestro::OpenPanel
