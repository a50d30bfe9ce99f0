#pragma once

#include <QStringList>

class QWebEngineSettings;

namespace kestro::WebKitTuning {

// The engine features every web view gets switched, by the engine's own
// feature name: rendering updates are not held near 60 frames a second.
// The web engine here offers no switches for single features, so nothing is
// applied: every call returns an empty list, and the first call of the
// process says so once in the log (category "WebKitTuning"). Callers call it
// on the settings of a new page, right before they make it, and may ignore
// the result. Main thread only.
QStringList apply(QWebEngineSettings* settings);

} // namespace kestro::WebKitTuning
