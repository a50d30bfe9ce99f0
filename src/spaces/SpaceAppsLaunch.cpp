// The launcher of SpaceApps: installing off the main thread, handing over to
// a running instance or starting a new one, and the alerts on failure.
#include "spaces/SpaceApps.h"

#include "platform/Background.h"
#include "platform/Bus.h"
#include "platform/LinkToken.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PathText.h"

#include <QFileInfo>
#include <QCoreApplication>
#include <QProcess>

namespace kestro::SpaceApps {

namespace {

struct Outcome {
    bool installed = false;
    QString failedMessage; // empty when the open request was made
    QString error;
};

// Hands `files` to the running instance, or starts the executable with them.
// What the application hands over is its own: "kestro" links among the files
// carry the link token, so the app carries them out without asking.
QString openOrStart(const QString& identifier, const QString& executable, const QStringList& files) {
    const QString token = files.isEmpty() ? QString() : LinkToken::value().value_or(QString());
    if (Bus::isRunning(identifier)) {
        const bool answered = files.isEmpty() ? Bus::activate(identifier) : Bus::openTrusted(identifier, files, token);
        return answered ? QString() : QStringLiteral("The running app did not answer.");
    }
    QProcess process;
    process.setProgram(executable);
    process.setArguments(files);
    process.setWorkingDirectory(Paths::home());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QLatin1String(LinkToken::kVariable));
    if (!token.isEmpty())
        environment.insert(QLatin1String(LinkToken::kVariable), token);
    process.setProcessEnvironment(environment);
    if (!process.startDetached())
        return QStringLiteral("%1 could not be started.").arg(executable);
    return {};
}

std::function<void(const QString&, const QString&)>& alertFunction() {
    static std::function<void(const QString&, const QString&)> alert;
    return alert;
}

} // namespace

void setLaunchAlert(std::function<void(const QString& message, const QString& details)> alert) {
    alertFunction() = std::move(alert);
}

void launch(const QString& folderPath, const QStringList& files, std::function<void(bool)> done) {
    const QString folder = PathText::standardized(folderPath);
    const QString name = PathText::displayName(folder);
    Background::run(QCoreApplication::instance(), [folder, name, files] {
        // A project can go while something still names it (a waiting agent,
        // a list not yet reloaded): no app is built for a folder that is gone.
        if (!PathText::isFolder(folder))
            return Outcome{false, QStringLiteral("Couldn’t open “") + name + QStringLiteral("”"),
                           QStringLiteral("There is no folder at “") + folder + QStringLiteral("”.")};
        const auto bundle = install(folder, false);
        if (!bundle)
            return Outcome{false, QStringLiteral("Couldn’t create an app for “") + name + QStringLiteral("”"),
                           bundle.error()};
        const QString error = openOrStart(bundleIdentifier(folder),
                                          bundle.value() + QStringLiteral("/Contents/MacOS/Kestro"), files);
        if (!error.isEmpty())
            return Outcome{true, QStringLiteral("Couldn’t open “") + name + QStringLiteral("”"), error};
        return Outcome{true, {}, {}};
    }, [done](const Outcome& outcome) {
        if (!outcome.failedMessage.isEmpty()) {
            qCWarning(lcSpaces, "%s: %s", qUtf8Printable(outcome.failedMessage), qUtf8Printable(outcome.error));
            if (alertFunction())
                alertFunction()(outcome.failedMessage, outcome.error);
        }
        if (done)
            done(outcome.installed);
    });
}

void openHome() {
    const QString host = hostBundlePath();
    if (host.isEmpty())
        return;
    Background::run([host] {
        openOrStart(QStringLiteral(KESTRO_BUNDLE_ID), host + QStringLiteral("/Contents/MacOS/Kestro"), {});
    });
}

} // namespace kestro::SpaceApps
