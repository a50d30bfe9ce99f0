/*
 * Checks the bundle's Info.plist for a log path and, in a test build, writes two log lines in
 * place of the application's start. That path is both the switch and the destination: the value
 * that marks the build is the one handed to the Log the cycle writes through. Forming a line is
 * separate from appending it, so a fixed stamp gives a predictable line.
 */
#include "app/UpdateTestHarness.h"

#include "platform/AppendFile.h"
#include "platform/Bundle.h"

#include <QFileInfo>

#include <unistd.h>

namespace kestro::UpdateTestHarness {

namespace {

constexpr auto kLogKey = "KestroUpdateTestLog";

std::optional<QString> stringValue(const Bundle& bundle, const char* key) {
    const QVariant value = bundle.value(QString::fromLatin1(key));
    // The type is tested first because QVariant would also convert a number: an integer 42 gives
    // nullopt here, not "42".
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

} // namespace

std::optional<QString> logPath(const Bundle& bundle) { return stringValue(bundle, kLogKey); }

bool isTestBuild(const Bundle& bundle) {
    if (!logPath(bundle))
        return false;
    const QString identifier = bundle.identifier();
    return identifier.isEmpty() || identifier != QLatin1String(KESTRO_BUNDLE_ID);
}

bool runIfTestBuild() {
    const Bundle& bundle = Bundle::main();
    if (!isTestBuild(bundle))
        return false;
    // Without a valid bundle the folder holding the executable is logged instead.
    const QString bundlePath =
        bundle.isValid() ? bundle.path() : QFileInfo(Bundle::runningExecutable()).absolutePath();
    // Dereferencing the path relies on isTestBuild having returned false when there is none.
    runCycle(Log{*logPath(bundle), Log::processStamp()}, bundlePath);
    return true;
}

void runCycle(const Log& log, const QString& bundlePath) {
    // The names the log gives the framework that is not here.
    log.write(QStringLiteral("launched"), QStringLiteral("path=") + bundlePath + QStringLiteral(" UpdateFramework=false"));
    log.write(QStringLiteral("error"), QStringLiteral("UpdateFramework.framework did not load"));
}

// ---- log ------------------------------------------------------------------

Log::Stamp Log::processStamp() {
    Stamp stamp;
    stamp.shortVersion = stringValue(Bundle::main(), "CFBundleShortVersionString");
    stamp.build = stringValue(Bundle::main(), "CFBundleVersion");
    return stamp;
}

QByteArray Log::line(const Stamp& stamp, const QString& event, const QString& detail) {
    QString text = stamp.now().toUTC().toString(Qt::ISODate);
    text += QStringLiteral(" pid=") + QString::number(stamp.pid ? stamp.pid : qint64(::getpid()));
    text += QStringLiteral(" v=") + stamp.shortVersion.value_or(QStringLiteral("?"));
    text += QStringLiteral(" b=") + stamp.build.value_or(QStringLiteral("?"));
    text += u' ' + event;
    // An empty detail adds no trailing blank. The copy is needed because replace() changes its
    // string in place.
    if (!detail.isEmpty())
        text += u' ' + QString(detail).replace(u'\n', u' ');
    text += u'\n';
    return text.toUtf8();
}

void Log::write(const QString& event, const QString& detail) const {
    // Errors are ignored: the log is only read by the test that asked for it.
    (void)appendWhole(path, line(stamp, event, detail));
}

} // namespace kestro::UpdateTestHarness
