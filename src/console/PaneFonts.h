#pragma once

#include <QStringList>

namespace kestro {

// The font families the pane style editor offers.
namespace PaneFonts {

// "SF Mono", "Menlo", "Monaco": listed first.
const QStringList& curated();
// The system's other fixed-pitch families: none starting with "." and none
// of the curated ones, each once, sorted as a file manager sorts (ignoring
// case, numbers by value). Worked out once per process.
const QStringList& installed();
// The same rules over a given list of families (for tests).
QStringList filterAndSort(const QStringList& fixedPitchFamilies);

} // namespace PaneFonts

} // namespace kestro
