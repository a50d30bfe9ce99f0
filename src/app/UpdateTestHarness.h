#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestro {
class Bundle;
}

// A test build of the application (its Info.plist names a log file under
// "KestroUpdateTestLog" and its identifier is not the release identifier)
// runs one unattended update cycle without a window and logs each step of
// it, one line per event, into that file.
namespace kestro::UpdateTestHarness {

// The Info.plist's "KestroUpdateTestLog" when it is a string.
std::optional<QString> logPath(const Bundle& bundle);
// A bundle that names a log and is not the release build (a bundle
// without an identifier counts as a test build).
bool isTestBuild(const Bundle& bundle);

// Runs the headless update test when the running bundle is a test build:
// the event loop runs until the cycle ends, and the answer is true. False
// starts the application.
bool runIfTestBuild();

// The log file. Each line is appended with a single write to the file
// opened for appending (and created when missing), so runs writing to one
// log at the same time never lose each other's lines.
struct Log {
    QString path;
    // Where a line's time, process and versions come from; tests fix them.
    struct Stamp {
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        qint64 pid = 0; // 0: this process
        std::optional<QString> shortVersion;
        std::optional<QString> build;
    };
    Stamp stamp;

    // The stamp of this process and the running bundle.
    static Stamp processStamp();
    // "<ISO time> pid=<pid> v=<short version or ?> b=<build or ?> <event>[ <detail>]\n";
    // the detail's line feeds become blanks.
    static QByteArray line(const Stamp& stamp, const QString& event, const QString& detail);
    void write(const QString& event, const QString& detail = {}) const;
};

// An error as the update framework reports it.
struct Error {
    QString domain;
    qint64 code = 0;
    QString description;
    QString reason;
    struct Underlying {
        QString domain;
        qint64 code = 0;
        QString description;
    };
    std::optional<Underlying> underlying;
};
// "domain=<d> code=<c> <description>[ reason=<r>][ underlying=<d>#<c> <description>]"
QString describe(const Error& error);

// An update the feed offers.
struct Item {
    QString displayVersion;
    QString version;
    quint64 contentLength = 0;
    QString description;
};

class Delegate;
class HeadlessDriver;

// What the test asks of an update framework. The application is written
// against this interface; a platform with a framework provides one, and
// tests drive every report through a fake.
class UpdateBackend {
public:
    virtual ~UpdateBackend() = default;
    // The name the "launched" line gives the framework ("<name>=true").
    virtual QString name() const = 0;
    // The framework's bundle, named when it did not load.
    virtual QString bundleName() const = 0;
    // Whether the framework's updater can be found at run time.
    virtual bool isLoaded() const = 0;
    // Makes the updater for the running bundle with `driver` answering its
    // questions and `delegate` receiving its reports, and starts it; the
    // reason when it cannot start.
    virtual std::optional<QString> start(HeadlessDriver& driver, Delegate& delegate) = 0;
    virtual std::optional<QUrl> feedURL() const = 0;
    virtual void checkForUpdates() = 0;
};

// The backend of this platform: there is no update framework, so it never
// loads.
std::unique_ptr<UpdateBackend> platformBackend();

// The clock of the test: runs work after a delay; tests run it by hand.
using Schedule = std::function<void(std::chrono::milliseconds, std::function<void()>)>;

// Answers every question of the framework by itself and logs what it was
// asked.
class HeadlessDriver {
public:
    explicit HeadlessDriver(Log log) : m_log(std::move(log)) {}

    bool isInstalling() const { return m_isInstalling; }

    // Permission for automatic checks: off, and no system profile.
    struct Permission {
        bool automaticChecks = false;
        bool sendSystemProfile = false;
    };
    Permission requestPermission() const { return {}; }
    void checkBegan() {}
    // Answers true: install.
    bool updateFound(const Item& item);
    void releaseNotes() {}
    void notFound(const std::function<void()>& acknowledge);
    void updaterError(const Error& error, const std::function<void()>& acknowledge);
    void downloadStarted();
    void downloadProgress() {}
    void extractionStarted();
    void extractionProgress() {}
    // Answers true: install and relaunch.
    bool readyToInstall();
    // The retry action is never called.
    void installing(bool applicationTerminated, const std::function<void()>& retry);
    void installed(bool relaunched, const std::function<void()>& acknowledge);
    void dismissInstallation() {}

private:
    Log m_log;
    bool m_isInstalling = false;
};

// Starts the cycle and logs the framework's reports; ends the application
// when the cycle is over or takes too long.
class Delegate {
public:
    static constexpr std::chrono::milliseconds kTimeout{120'000};
    static constexpr std::chrono::milliseconds kEndDelay{1'000};

    Delegate(Log log, UpdateBackend& backend, Schedule schedule, std::function<void()> terminate,
             QString bundlePath);

    HeadlessDriver& driver() { return m_driver; }

    void didFinishLaunching();

    // Reports of the framework.
    void foundValidUpdate(const Item& item);
    void didNotFindUpdate(const Error& error);
    void didDownloadUpdate();
    void failedToDownloadUpdate(const Error& error);
    void didExtractUpdate();
    void willInstallUpdate();
    void willRelaunchApplication();
    void didAbortWithError(const Error& error);
    void didFinishUpdateCycle(const std::optional<Error>& error);

private:
    Log m_log;
    HeadlessDriver m_driver;
    UpdateBackend& m_backend;
    Schedule m_schedule;
    std::function<void()> m_terminate;
    QString m_bundlePath;
};

} // namespace kestro::UpdateTestHarness
