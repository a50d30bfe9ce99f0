#pragma once

#include <QDateTime>
#include <QString>

namespace kestro::ProjectsLibrary {

// The projects root: the shared setting "projectsRoot" when it names a
// folder path, else ~/Projects.
QString currentRoot();

// Records `when` as the folder's last use, in the shared dictionary
// "projectLastUsed" keyed by the folder's standardized path.
void markUsed(const QString& folder, const QDateTime& when);

} // namespace kestro::ProjectsLibrary
