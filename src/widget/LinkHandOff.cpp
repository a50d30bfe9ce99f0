/*
 * Gives a link to the host over the bus if it runs, or else starts the host with the link as its
 * argument, passing the token along either way.
 */
#include "widget/LinkHandOff.h"

#include "platform/Bus.h"
#include "platform/LinkToken.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QProcess>

namespace kestro::Widget {

QString hostExecutable() { return QCoreApplication::applicationDirPath() + QStringLiteral("/Kestro"); }

bool handToHost(const QUrl& link) {
    const QString url = link.toString(QUrl::FullyEncoded);
    const QString token = LinkToken::value().value_or(QString());
    const QString host = QStringLiteral(KESTRO_BUNDLE_ID);
    // The bus's answer is final here: a failed call returns false and does not go on to start a
    // second host.
    if (Bus::isRunning(host))
        return Bus::openTrusted(host, {url}, token);
    QProcess process;
    process.setProgram(hostExecutable());
    process.setArguments({url});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without a token here, the host must not get one inherited from this process's environment.
    environment.remove(QLatin1String(LinkToken::kVariable));
    if (!token.isEmpty())
        environment.insert(QLatin1String(LinkToken::kVariable), token);
    process.setProcessEnvironment(environment);
    if (process.startDetached())
        return true;
    qCWarning(lcShared) << "could not start" << hostExecutable();
    return false;
}

} // namespace kestro::Widget
