#pragma once

#include "spaces/SpaceTheme.h"

#include <QString>
#include <QVariantMap>

namespace kestro::SpaceStore {

// Every folder's theme lives in the shared suite under "spaces": a
// dictionary from the standardized folder path to the theme's JSON (data).

// The folder's stored theme, else its automatic theme. Never writes.
SpaceTheme load(const QString& folder);

// Every stored theme at once, for reading many folders' themes: each single
// load looks at the settings file again.
QVariantMap stored();
// The folder's theme from what `stored()` gave.
SpaceTheme load(const QString& folder, const QVariantMap& stored);

// Stores the folder's theme, keeping every other folder's entry, also those
// that other processes save at the same moment.
void save(const SpaceTheme& theme, const QString& folder);

} // namespace kestro::SpaceStore
