#pragma once

#include <QString>

namespace kestro::Reveal {

// Shows an item selected in the desktop's file manager (the FileManager1
// service on the session bus); without that service, opens the folder that
// holds it. Returns at once; the file manager answers on its own.
void inFileManager(const QString& path);

} // namespace kestro::Reveal
