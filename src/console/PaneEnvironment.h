#pragma once

#include <QMap>
#include <QString>

namespace kestro::PaneEnvironment {

// The environment of a pane's shell or agent: the application's own, less
// what belongs to the terminal the application was started from, with
// TERM, COLORTERM, TERM_PROGRAM, LANG when unset, KESTRO_PANE (`pane`),
// KESTRO_PROJECT (`project`, cleaned) and the browser bridge for `shell`.
QMap<QString, QString> variables(const QString& pane, const QString& project, const QString& shell);

} // namespace kestro::PaneEnvironment
