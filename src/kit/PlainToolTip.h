#pragma once

#include <QString>

namespace kestro {

// A tooltip that shows `text` exactly as it stands. Qt's tooltips take a
// text that looks like markup for rich text, so text from outside (an
// agent's message, a folder's name) is escaped and handed over as rich text.
QString plainToolTip(const QString& text);

} // namespace kestro
