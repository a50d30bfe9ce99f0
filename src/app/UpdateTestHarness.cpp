#include "app/UpdateTestHarness.h"

#include "platform/AppendFile.h"
#include "platform/Bundle.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

namespace kestro::UpdateTestHarness {

namespace {

constexpr auto kLogKey = "KestroUpdateTestLog";

std::optional<QString> stringValue(const Bundle& bundle, const char* key) {
    const QVariant value = bundle.value(QString::fromLatin1(key));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// No update framework exists on this platform.
class NoBackend final : public UpdateBackend {
public:
    QString name() const override { return QStringLiteral("UpdateFramework"); }
    QString bundleName() const override { return QStringLiteral("UpdateFramework.framework"); }
    bool isLoaded() const override { return false; }
    std::optional<QString> start(HeadlessDriver&, Delegate&) override {
        return QStringLiteral("no update framework");
    }
    std::optional<QUrl> feedURL() const override { return std::nullopt; }
    void checkForUpdates() override {}
};

} // namespace

std::optional<QString> logPath(const Bundle& bundle) { return stringValue(bundle, kLogKey); }

bool isTestBuild(const Bundle& bundle) {
    if (!logPath(bundle))
        return false;
    const QString identifier = bundle.identifier();
    return identifier.isEmpty() || identifier != QLatin1String(KESTRO_BUNDLE_ID);
}

std::unique_ptr<UpdateBackend> platformBackend() { return std::make_unique<NoBackend>(); }

bool runIfTestBuild() {
    const Bundle& bundle = Bundle::main();
    if (!isTestBuild(bundle))
        return false;
    // The test never shows anything: a core application is enough.
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "Kestro";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    const auto backend = platformBackend();
    const Log log{*logPath(bundle), Log::processStamp()};
    const QString bundlePath =
        bundle.isValid() ? bundle.path() : QFileInfo(Bundle::runningExecutable()).absolutePath();
    Delegate delegate(
        log, *backend,
        [](std::chrono::milliseconds delay, std::function<void()> work) {
            QTimer::singleShot(delay, QCoreApplication::instance(), std::move(work));
        },
        [] { QCoreApplication::exit(0); }, bundlePath);
    QTimer::singleShot(0, QCoreApplication::instance(), [&delegate] { delegate.didFinishLaunching(); });
    QCoreApplication::exec();
    return true;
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
    if (!detail.isEmpty())
        text += u' ' + QString(detail).replace(u'\n', u' ');
    text += u'\n';
    return text.toUtf8();
}

void Log::write(const QString& event, const QString& detail) const {
    // Errors are ignored: the log is only read by the test that asked for it.
    (void)appendWhole(path, line(stamp, event, detail));
}

QString describe(const Error& error) {
    QString text = QStringLiteral("domain=%1 code=%2 %3").arg(error.domain).arg(error.code).arg(error.description);
    if (!error.reason.isEmpty())
        text += QStringLiteral(" reason=") + error.reason;
    if (const auto& u = error.underlying)
        text += QStringLiteral(" underlying=%1#%2 %3").arg(u->domain).arg(u->code).arg(u->description);
    return text;
}

// ---- driver ---------------------------------------------------------------

bool HeadlessDriver::updateFound(const Item& item) {
    m_log.write(QStringLiteral("ui-update-found"),
                QStringLiteral("version=") + item.displayVersion + QStringLiteral(" notes=") + item.description.left(80));
    return true;
}

void HeadlessDriver::notFound(const std::function<void()>& acknowledge) {
    m_log.write(QStringLiteral("ui-not-found"));
    if (acknowledge)
        acknowledge();
}

void HeadlessDriver::updaterError(const Error& error, const std::function<void()>& acknowledge) {
    m_log.write(QStringLiteral("ui-error"), describe(error));
    if (acknowledge)
        acknowledge();
}

void HeadlessDriver::downloadStarted() { m_log.write(QStringLiteral("ui-download-started")); }

void HeadlessDriver::extractionStarted() { m_log.write(QStringLiteral("ui-extracting")); }

bool HeadlessDriver::readyToInstall() {
    m_isInstalling = true;
    m_log.write(QStringLiteral("ui-ready-to-install"));
    return true;
}

void HeadlessDriver::installing(bool applicationTerminated, const std::function<void()>&) {
    m_log.write(QStringLiteral("ui-installing"),
                QStringLiteral("terminated=") + boolText(applicationTerminated));
}

void HeadlessDriver::installed(bool relaunched, const std::function<void()>& acknowledge) {
    m_log.write(QStringLiteral("ui-installed"), QStringLiteral("relaunched=") + boolText(relaunched));
    if (acknowledge)
        acknowledge();
}

// ---- delegate -------------------------------------------------------------

Delegate::Delegate(Log log, UpdateBackend& backend, Schedule schedule, std::function<void()> terminate,
                   QString bundlePath)
    : m_log(log), m_driver(log), m_backend(backend), m_schedule(std::move(schedule)),
      m_terminate(std::move(terminate)), m_bundlePath(std::move(bundlePath)) {}

void Delegate::didFinishLaunching() {
    const bool loaded = m_backend.isLoaded();
    m_log.write(QStringLiteral("launched"), QStringLiteral("path=") + m_bundlePath + u' ' + m_backend.name()
                                                + u'=' + boolText(loaded));
    if (!loaded) {
        m_log.write(QStringLiteral("error"), m_backend.bundleName() + QStringLiteral(" did not load"));
        m_terminate();
        return;
    }
    if (const auto failure = m_backend.start(m_driver, *this)) {
        m_log.write(QStringLiteral("error"), QStringLiteral("start: ") + *failure);
        m_terminate();
        return;
    }
    const auto feed = m_backend.feedURL();
    m_log.write(QStringLiteral("checking"),
                QStringLiteral("feed=") + (feed ? feed->toString(QUrl::FullyEncoded) : QStringLiteral("none")));
    m_backend.checkForUpdates();
    m_schedule(kTimeout, [log = m_log, terminate = m_terminate] {
        log.write(QStringLiteral("timeout"));
        terminate();
    });
}

void Delegate::foundValidUpdate(const Item& item) {
    m_log.write(QStringLiteral("found"), QStringLiteral("version=%1 build=%2 length=%3")
                                             .arg(item.displayVersion, item.version)
                                             .arg(item.contentLength));
}

void Delegate::didNotFindUpdate(const Error& error) { m_log.write(QStringLiteral("no-update"), error.description); }

void Delegate::didDownloadUpdate() { m_log.write(QStringLiteral("downloaded")); }

void Delegate::failedToDownloadUpdate(const Error& error) {
    m_log.write(QStringLiteral("download-failed"), describe(error));
}

void Delegate::didExtractUpdate() { m_log.write(QStringLiteral("extracted")); }

void Delegate::willInstallUpdate() { m_log.write(QStringLiteral("installing")); }

void Delegate::willRelaunchApplication() { m_log.write(QStringLiteral("relaunching")); }

void Delegate::didAbortWithError(const Error& error) { m_log.write(QStringLiteral("aborted"), describe(error)); }

void Delegate::didFinishUpdateCycle(const std::optional<Error>& error) {
    m_log.write(QStringLiteral("cycle-finished"), error ? describe(*error) : QStringLiteral("ok"));
    if (!m_driver.isInstalling())
        m_schedule(kEndDelay, m_terminate);
}

} // namespace kestro::UpdateTestHarness
