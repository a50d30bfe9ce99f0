/*
 * Settles the demo switch and builds the made-up usage shown with it. isActive gathers the
 * environment value, the launch argument, the app folder and the shared folder list, and resolve
 * weighs them without reading any outside state. The result sits in a function-local static, so
 * the application object must exist before the first isActive call, or the launch argument goes
 * unseen for the whole run.
 */
#include "attention/Demo.h"

#include "platform/Defaults.h"
#include "spaces/Shared.h"
#include "spaces/SpaceApps.h"

#include <QCoreApplication>
#include <QDir>

namespace kestro::Demo {

namespace {

bool isTruthy(const QString& value) {
    const QString v = value.toLower();
    return v == u"1" || v == u"yes" || v == u"true" || v == u"on";
}

// The value given after "-KestroDemo" on the command line.
std::optional<QString> launchArgument() {
    // QCoreApplication::arguments needs a living application object, so without one the list is
    // empty and no argument is found.
    const QStringList arguments = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
    const qsizetype at = arguments.indexOf(QStringLiteral("-KestroDemo"));
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(at + 1);
}

} // namespace

bool resolve(const QString& environmentValue, const std::optional<QString>& argument,
             const std::optional<QString>& folder, const QStringList& demoFolders) {
    // The sources are alternatives: a falsy one such as "0" switches nothing off, and the folder
    // list still decides.
    if (isTruthy(environmentValue) || (argument && isTruthy(*argument)))
        return true;
    if (!folder)
        return false;
    const QString path = QDir::cleanPath(*folder);
    for (const QString& listed : demoFolders) {
        if (QDir::cleanPath(listed) == path)
            return true;
    }
    return false;
}

UsageReader::Snapshot usage(const QDateTime& now) {
    UsageReader::Snapshot sample;
    sample.accountName = QStringLiteral("Mira Halvorsen");
    sample.plan = QStringLiteral("Claude Max");
    sample.session = UsageLimit{QStringLiteral("Session"), 0.18, now.addSecs(8040), now};
    sample.week = UsageLimit{QStringLiteral("Week"), 0.34, now.addSecs(277200), now};
    sample.updatedAt = now;
    return sample;
}

bool isActive() {
    static const bool active =
        resolve(qEnvironmentVariable("KESTRO_DEMO"), launchArgument(), SpaceApps::folder(),
                Defaults::asStringList(Shared::defaults().value(QStringLiteral("demoFolders"))).value_or(QStringList()));
    return active;
}

} // namespace kestro::Demo
