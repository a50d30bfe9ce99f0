#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace kestro {
class Bundle;
}

// The headless update test of a test build (its Info.plist names a log file
// under "KestroUpdateTestLog" and its identifier is not the release
// identifier): instead of starting the application it runs one unattended
// update cycle without a window and logs each step of it, one line per
// event, into that file. This platform has no update framework, so the
// cycle logs its launch with the framework missing, then the error, and
// ends at once.
namespace kestro::UpdateTestHarness {

// The Info.plist's "KestroUpdateTestLog" when it is a string.
std::optional<QString> logPath(const Bundle& bundle);
// A bundle that names a log and is not the release build (a bundle
// without an identifier counts as a test build).
bool isTestBuild(const Bundle& bundle);

// Runs the headless update test when the running bundle is a test build,
// and answers true. False starts the application.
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

// The cycle of the bundle at `bundlePath` as this platform runs it, into
// `log`: "launched" (the path, the framework not loaded), then "error".
void runCycle(const Log& log, const QString& bundlePath);

} // namespace kestro::UpdateTestHarness
