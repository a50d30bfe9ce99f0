// How long a space app takes to show its window: from the process's start
// to the first frame of its window, for a project whose restored session
// holds ten document tabs and a console tab of six shell panes. The app
// logs the monotonic time of its first frame (App category, debug); the
// clock starts just before the process is started. Run under xvfb-run for
// the X11 path, or as it is (offscreen).
//
// Where the time goes: KESTRO_STARTUP_TRACE=1 keeps the app's own timed
// log lines (QT_MESSAGE_PATTERN with the process time) on standard error.
#include "console/PanelSnapshot.h"
#include "console/TerminalStore.h"
#include "spaces/SessionStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <vector>

using namespace kestro;

namespace {

QString g_executable;
QProcessEnvironment g_environment;

qint64 monotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// One start: the milliseconds to the first frame, or a negative number.
double oneStart() {
    QProcess app;
    app.setProcessEnvironment(g_environment);
    app.setProcessChannelMode(QProcess::SeparateChannels);
    app.setReadChannel(QProcess::StandardError);
    const qint64 started = monotonicNs();
    app.start(g_executable, {});
    if (!app.waitForStarted(30000)) {
        fprintf(stderr, "%s did not start: %s\n", qUtf8Printable(g_executable), qUtf8Printable(app.errorString()));
        return -1;
    }
    QByteArray err;
    qint64 frame = 0;
    while (!frame && app.state() == QProcess::Running && app.waitForReadyRead(60000)) {
        err += app.readAllStandardError();
        const qsizetype at = err.indexOf("first frame at ");
        const qsizetype end = at < 0 ? -1 : err.indexOf('\n', at);
        if (end > 0)
            frame = err.mid(at + 15, end - at - 15).trimmed().toLongLong();
    }
    if (qEnvironmentVariableIsSet("KESTRO_STARTUP_TRACE"))
        fprintf(stderr, "%s\n", err.constData());
    ::kill(pid_t(app.processId()), SIGKILL);
    app.waitForFinished(30000);
    return frame ? double(frame - started) / 1e6 : -1;
}

} // namespace

static void startToFirstFrame(benchmark::State& state) {
    std::vector<double> times;
    for (auto _ : state) {
        const double ms = oneStart();
        if (ms < 0) {
            state.SkipWithError("the app showed no frame");
            return;
        }
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["worst_ms"] = times.back();
}
BENCHMARK(startToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral(".local/share"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral(".cache"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
    QCoreApplication app(argc, argv);

    // The project: ten source files open as tabs, a console of six shells.
    const QString folder = home.filePath(QStringLiteral("Projects/startup"));
    QDir().mkpath(folder);
    QStringList tabs;
    for (int i = 0; i < 10; ++i) {
        const QString file = folder + QStringLiteral("/file%1.cpp").arg(i);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        for (int line = 0; line < 400; ++line)
            out.write(QByteArray("int function") + QByteArray::number(line) + "(int a) { return a * " +
                      QByteArray::number(line) + "; } // a line of code\n");
        tabs << QStringLiteral("file:") + file;
    }
    SessionStore::save(tabs, tabs.last(), folder);
    PanelSnapshot layout;
    layout.isVisible = true;
    GroupSnapshot group;
    for (int i = 0; i < 6; ++i) {
        PaneSnapshot pane;
        pane.directory = folder;
        group.panes.append(pane);
    }
    layout.groups.append(group);
    TerminalStore::save(layout, folder);

    QProcess install;
    install.start(QStringLiteral(KESTRO_BINARY), {QStringLiteral("--install-space"), folder});
    if (!install.waitForFinished(60000) || install.exitCode() != 0)
        return 1;
    g_executable = QString::fromUtf8(install.readAllStandardOutput()).trimmed() + QStringLiteral("/Contents/MacOS/Kestro");
    g_environment = QProcessEnvironment::systemEnvironment();
    g_environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("com.quillmoor.kestro.App.debug=true"));
    g_environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{time process} %{category} %{message}"));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
