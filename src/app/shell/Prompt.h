#pragma once

#include <QString>

#include <optional>

namespace kestro::Prompt {

// Asks for one name in a modal dialog: a new file, folder or project when
// `initial` is empty ("Create"), a new name when renaming ("Rename"; the
// name without its extension comes selected). Returns the name with white
// space trimmed, or none when cancelled, empty or containing "/".
std::optional<QString> text(const QString& title, const QString& message,
                            const QString& placeholder, const QString& initial);

// The rule applied to what was typed.
std::optional<QString> acceptedName(const QString& typed);

} // namespace kestro::Prompt
