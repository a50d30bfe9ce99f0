#pragma once

#include <QString>

namespace kestro {

struct SpaceTheme;

// Shows a space's icon art, drawn for the project's name at 512 pixels, as
// the application's window and dock icon.
void setSpaceWindowIcon(const SpaceTheme& space, const QString& name);

} // namespace kestro
