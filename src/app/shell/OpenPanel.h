#pragma once

#include <QString>

#include <optional>

namespace kestro::OpenPanel {

// Asks, in a modal dialog, for one folder or one file to open; none when the
// user cancels.
std::optional<QString> run();

} // namespace kestro::OpenPanel
