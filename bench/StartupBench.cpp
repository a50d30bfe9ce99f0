// How long the app takes to show its window, and what it costs.
//
// startToFirstFrame: from a space app's start to the first frame of its
// window, for a project whose restored session holds ten document tabs and a
// console tab of six shell panes. The app logs the monotonic time of its
// first frame (App category, debug); the clock starts just before the
// process is started.
//
// cpuBeforeFirstFrame: the CPU time (all threads) the host, the same space
// app and the space app of a new project (never opened, so nothing to
// restore) take before their first frame, beside a bare Qt Widgets window
// (bench_BareWindow) started in the same run, all taking turns; the ratios
// are each program's median over the bare window's. Each program reads its
// own process clock as its first frame shows, so work left for later does
// not count.
//
// KESTRO_STARTUP_BASELINE=<another build's Kestro executable> adds that
// build's host and space app (a project of the same files) to the turns,
// for a change's figures before and after in one run.
//
// Run under xvfb-run for the X11 path (a mapped window), or as it is
// (offscreen). Where the time goes: KESTRO_STARTUP_TRACE=1 keeps the app's
// own timed log lines (QT_MESSAGE_PATTERN with the process time) on
// standard error. KESTRO_STARTUP_KEEP_HOME=1 keeps the home folder the
// project and its space app were made in, for starts by hand.
#include "console/PanelSnapshot.h"
#include "console/TerminalStore.h"
#include "spaces/SessionStore.h"

#include "LoadAverage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <string>
#include <ctime>
#include <vector>

using namespace kestro;

namespace {

QString g_executable;
// The space app of a project of the same files never opened before.
QString g_newExecutable;
// The baseline build's host and space app; empty without one.
QString g_baselineHost;
QString g_baselineExecutable;
QProcessEnvironment g_environment;

qint64 monotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Start {
    double wallMs = -1; // from just before the start to the first frame
    double cpuMs = -1;  // the process's CPU time at its first frame
};

// One start of `program` to its first frame; negative figures when it
// showed none.
Start oneStart(const QString& program, const QStringList& arguments = {}) {
    QProcess app;
    app.setProcessEnvironment(g_environment);
    app.setProcessChannelMode(QProcess::SeparateChannels);
    app.setReadChannel(QProcess::StandardError);
    const qint64 started = monotonicNs();
    app.start(program, arguments);
    if (!app.waitForStarted(30000)) {
        fprintf(stderr, "%s did not start: %s\n", qUtf8Printable(program), qUtf8Printable(app.errorString()));
        return {};
    }
    QByteArray err;
    long long frame = 0, cpu = -1;
    while (!frame && app.state() == QProcess::Running && app.waitForReadyRead(60000)) {
        err += app.readAllStandardError();
        const qsizetype at = err.indexOf("first frame at ");
        const qsizetype end = at < 0 ? -1 : err.indexOf('\n', at);
        if (end > 0 && std::sscanf(err.mid(at, end - at).constData(), "first frame at %lld (%lld ns of CPU)", &frame,
                                   &cpu) < 1)
            break;
    }
    if (qEnvironmentVariableIsSet("KESTRO_STARTUP_TRACE") || !frame)
        fprintf(stderr, "%s\n", err.constData());
    // A process that has ended has no id: kill(0) would end this one's group.
    if (const pid_t pid = pid_t(app.processId()); pid > 0)
        ::kill(pid, SIGKILL);
    app.waitForFinished(30000);
    if (!frame)
        fprintf(stderr, "%s showed no frame (exit code %d)\n", qUtf8Printable(program), app.exitCode());
    Start start;
    if (frame > 0)
        start.wallMs = double(frame - started) / 1e6;
    if (cpu >= 0)
        start.cpuMs = double(cpu) / 1e6;
    return start;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The project: ten source files, which `restored` opens as tabs beside a
// console of six shells (without it the project has never been opened, as
// a new one); its space app installed by `host`. The space app's
// executable; empty when something failed.
QString installProject(const QString& folder, const QString& host, bool restored = true) {
    QDir().mkpath(folder);
    QStringList tabs;
    for (int i = 0; i < 10; ++i) {
        const QString file = folder + QStringLiteral("/file%1.cpp").arg(i);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return {};
        for (int line = 0; line < 400; ++line)
            out.write(QByteArray("int function") + QByteArray::number(line) + "(int a) { return a * " +
                      QByteArray::number(line) + "; } // a line of code\n");
        tabs << QStringLiteral("file:") + file;
    }
    if (restored) {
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
    }

    QProcess install;
    install.start(host, {QStringLiteral("--install-space"), folder});
    if (!install.waitForFinished(60000) || install.exitCode() != 0)
        return {};
    return QString::fromUtf8(install.readAllStandardOutput()).trimmed() + QStringLiteral("/Contents/MacOS/Kestro");
}

} // namespace

static void startToFirstFrame(benchmark::State& state) {
    std::vector<double> times;
    for (auto _ : state) {
        const double ms = oneStart(g_executable).wallMs;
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

static void cpuBeforeFirstFrame(benchmark::State& state) {
    struct Program {
        const char* name;
        QString path;
        std::vector<double> cpu;
    };
    std::vector<Program> programs = {{"bare", QStringLiteral(KESTRO_BARE_WINDOW), {}},
                                     {"host", QStringLiteral(KESTRO_BINARY), {}},
                                     {"space", g_executable, {}},
                                     {"new_space", g_newExecutable, {}}};
    if (!g_baselineExecutable.isEmpty()) {
        programs.push_back({"base_host", g_baselineHost, {}});
        programs.push_back({"base_space", g_baselineExecutable, {}});
    }
    // Once each unmeasured: the files are read and the host's first start
    // has done its one-time work.
    for (const Program& program : programs)
        oneStart(program.path);
    std::size_t turn = 0;
    for (auto _ : state) {
        double wall = 0;
        // Taking turns, each in a different place of the round each time.
        for (std::size_t i = 0; i < std::size(programs); ++i) {
            Program& program = programs[(turn + i) % std::size(programs)];
            const Start start = oneStart(program.path);
            if (start.cpuMs < 0) {
                state.SkipWithError((std::string(program.name) + " showed no frame").c_str());
                return;
            }
            program.cpu.push_back(start.cpuMs);
            wall += start.wallMs;
        }
        ++turn;
        state.SetIterationTime(wall / 1000);
    }
    const double bare = median(programs[0].cpu);
    state.counters["bare_cpu_ms"] = bare;
    state.counters["host_cpu_ms"] = median(programs[1].cpu);
    state.counters["space_cpu_ms"] = median(programs[2].cpu);
    state.counters["host_ratio"] = bare > 0 ? median(programs[1].cpu) / bare : 0;
    state.counters["space_ratio"] = bare > 0 ? median(programs[2].cpu) / bare : 0;
    for (std::size_t i = 3; i < programs.size(); ++i) {
        const std::string name = programs[i].name;
        state.counters[name + "_cpu_ms"] = median(programs[i].cpu);
        state.counters[name + "_ratio"] = bare > 0 ? median(programs[i].cpu) / bare : 0;
    }
    state.counters["load"] = loadAverage();
}
BENCHMARK(cpuBeforeFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // An X server resets when its last client leaves and refuses connections
    // meanwhile: a start right after a killed one would find no display.
    // The benchmark stays a client for its whole run.
    xcb_connection_t* display = qEnvironmentVariableIsEmpty("DISPLAY") ? nullptr : xcb_connect(nullptr, nullptr);
    QTemporaryDir home;
    // Kept for starts by hand (a profiler's): KESTRO_STARTUP_KEEP_HOME=1.
    if (qEnvironmentVariableIsSet("KESTRO_STARTUP_KEEP_HOME")) {
        home.setAutoRemove(false);
        fprintf(stderr, "home: %s\n", qUtf8Printable(home.path()));
    }
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral(".local/share"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral(".cache"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
    QCoreApplication app(argc, argv);

    g_executable = installProject(home.filePath(QStringLiteral("Projects/startup")), QStringLiteral(KESTRO_BINARY));
    g_newExecutable =
        installProject(home.filePath(QStringLiteral("Projects/new")), QStringLiteral(KESTRO_BINARY), false);
    if (g_executable.isEmpty() || g_newExecutable.isEmpty())
        return 1;
    g_baselineHost = qEnvironmentVariable("KESTRO_STARTUP_BASELINE");
    if (!g_baselineHost.isEmpty()) {
        g_baselineExecutable = installProject(home.filePath(QStringLiteral("Projects/baseline")), g_baselineHost);
        if (g_baselineExecutable.isEmpty())
            return 1;
    }
    g_environment = QProcessEnvironment::systemEnvironment();
    g_environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("com.quillmoor.kestro.App.debug=true"));
    g_environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{time process} %{category} %{message}"));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (display)
        xcb_disconnect(display);
    return 0;
}
