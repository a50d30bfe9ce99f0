#pragma once

#include <QString>

#include <optional>

namespace kestro::OpenPanel {

// Asks, in a modal dialog, for one folder or one file to open; none when the
// user cancels.
std::optional<QString> run();

// Asks, in a modal dialog, for one folder (files cannot be chosen),
// starting in `startIn`; none when the user cancels.
std::optional<QString> chooseFolder(const QString& startIn, const QString& prompt, const QString& message);

} // namespace kestro::OpenPanel
