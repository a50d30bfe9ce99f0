#pragma once

#include <QString>

#include <functional>

namespace kestro::Opener {

// Hands a file, folder or address to the desktop's default application:
// xdg-open, run by its absolute path with the target as its one argument.
// Returns at once; false when xdg-open could not be started.
bool open(const QString& target);

// The call above, as the views and routers that take an injectable opener
// hold it.
using Function = std::function<void(const QString& target)>;
Function standard();

} // namespace kestro::Opener
