#pragma once

#include <QString>

namespace kestro {

// A tooltip that shows `text` exactly as it stands. Qt's tooltips take a
// text that looks like markup (Qt::mightBeRichText) for rich text, so text
// from outside (an agent's message, a folder's name) that looks so is
// escaped and handed over as rich text, on the lines it has; any other text
// is handed over as it is, shown and read by screen readers just as before.
QString plainToolTip(const QString& text);

} // namespace kestro
