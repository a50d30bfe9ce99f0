#include "projects/ProjectsLibrary.h"

#include "platform/Paths.h"
#include "spaces/Shared.h"
#include "platform/Log.h"
#include "platform/PathText.h"

#include <QDir>

namespace kestro::ProjectsLibrary {

QString currentRoot() {
    const QString stored = Shared::defaults().string(QStringLiteral("projectsRoot"));
    if (!stored.isEmpty())
        return QDir::cleanPath(stored);
    return Paths::home() + QStringLiteral("/Projects");
}

void markUsed(const QString& folder, const QDateTime& when) {
    const QString key = PathText::standardized(folder);
    const Status stored = Shared::defaults().update(QStringLiteral("projectLastUsed"), [&](const QVariant& current) {
        QVariantMap all = Defaults::isDictionary(current) ? current.toMap() : QVariantMap();
        all.insert(key, double(when.toMSecsSinceEpoch()) / 1000.0);
        return QVariant(all);
    });
    warnIfFailed(lcProjects, stored, "store when the project was last used");
}

} // namespace kestro::ProjectsLibrary
