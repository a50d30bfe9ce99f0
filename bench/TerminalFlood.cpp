// A window of N pane terminal views, each running `yes | head -c SIZE`, all
// flooding at once. It measures how the main loop keeps up meanwhile: the
// pauses between the ticks of a 10 ms timer (longest, median and 99th
// percentile) and the total throughput, until every command has ended.
// Run under Xvfb:
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" bench_TerminalFlood [-n N] [-s SIZE]
//
// N is 50 by default and SIZE 50M (head's own suffixes: K, M, G).
#include "console/views/KestroTerminalView.h"
#include "vt/ReadScheduler.h"
#include "vt/Terminal.h"

#include "ThreadTimes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

using namespace kestro;

namespace {

int usage() {
    std::fputs("usage: bench_TerminalFlood [-n TERMINALS] [-s SIZE]\n", stderr);
    return 2;
}

// SIZE as `head -c` reads it (a number with an optional K, M or G).
qint64 bytesOf(const QString& size) {
    // Anchored at both ends, so "50MB", "50m" or an empty string fails to match and gives -1,
    // which main turns into the usage text.
    const auto match = QRegularExpression(QStringLiteral("^(\\d+)([KMG]?)$")).match(size);
    if (!match.hasMatch())
        return -1;
    // Units are powers of 1024: "50M" gives 50 * 1048576 = 52428800 bytes. The largest, 1 << 30,
    // still fits the int these shifts are computed in; a bigger suffix would need a 64-bit
    // constant.
    const qint64 unit = match.captured(2) == QLatin1String("K")   ? 1 << 10
                        : match.captured(2) == QLatin1String("M") ? 1 << 20
                        : match.captured(2) == QLatin1String("G") ? 1 << 30
                                                                  : 1;
    return match.captured(1).toLongLong() * unit;
}

// Times each event the loop hands out (the outermost ones), to tell a pause
// spent in our own work from one spent waiting for the processor.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    // Handlers that send further events re-enter this method. Only the call at depth 0 is timed,
    // so nested time counts once, as part of the outermost event.
    bool notify(QObject* receiver, QEvent* event) override {
        if (m_depth > 0) {
            ++m_depth;
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        ++m_depth;
        // Type and class name are read before delivery, because the handler may delete the
        // receiver and neither pointer can be relied on afterwards.
        const QEvent::Type type = event->type();
        const char* name = receiver->metaObject()->className();
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (ms > longestMs) {
            longestMs = ms;
            longestType = type;
            longestReceiver = name;
            // Processor time of this same longest event, not a maximum of its own, so the two
            // figures can be compared.
            longestCpuMs = threadCpuMs() - cpuStart;
        }
        return handled;
    }

    double longestMs = 0;
    double longestCpuMs = 0;
    QEvent::Type longestType = QEvent::None;
    QByteArray longestReceiver;

private:
    int m_depth = 0;
};

// This thread's voluntary and forced context switches so far.
std::pair<long, long> contextSwitches() {
    // Both stay 0 if the status file cannot be opened.
    long voluntary = 0, forced = 0;
    if (FILE* file = std::fopen("/proc/thread-self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, file)) {
            // The pattern has to match from the start of the line, so the "nonvoluntary" line does
            // not reach the first counter. A line that doesn't match leaves both values as they
            // were.
            std::sscanf(line, "voluntary_ctxt_switches: %ld", &voluntary);
            std::sscanf(line, "nonvoluntary_ctxt_switches: %ld", &forced);
        }
        std::fclose(file);
    }
    return {voluntary, forced};
}

// Expects values in ascending order and p above 0.
double percentile(std::vector<double> sorted, double p) {
    if (sorted.empty())
        return 0;
    // Nearest rank: for 5 values and p = 0.5, ceil(2.5) - 1 = 2, the third smallest. The min keeps
    // the index inside the vector.
    const auto index = std::min(sorted.size() - 1, std::size_t(std::ceil(p * double(sorted.size())) - 1));
    return sorted[index];
}

} // namespace

int main(int argc, char** argv) {
    TimedApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int count = 50;
    QString size = QStringLiteral("50M");
    // Options are taken in pairs; a single leftover argument stays in the list and leads to the
    // usage text below. A count that is not a number becomes 0 and is refused there too.
    while (args.size() >= 2) {
        const QString option = args.takeFirst(), value = args.takeFirst();
        if (option == QLatin1String("-n"))
            count = value.toInt();
        else if (option == QLatin1String("-s"))
            size = value;
        else
            return usage();
    }
    const qint64 bytesEach = bytesOf(size);
    if (!args.isEmpty() || count < 1 || bytesEach < 0)
        return usage();

    // The views go before their terminals.
    std::vector<std::unique_ptr<Terminal>> terminals;
    QWidget window;
    window.setWindowTitle(QStringLiteral("kestro-flood"));
    auto* grid = new QGridLayout(&window);
    grid->setSpacing(2);
    grid->setContentsMargins(2, 2, 2, 2);
    // Close to a square: 50 views give ceil(7.07) = 8 columns, filling 7 rows.
    const int columns = int(std::ceil(std::sqrt(double(count))));
    for (int i = 0; i < count; ++i) {
        terminals.push_back(std::make_unique<Terminal>());
        auto* view = new KestroTerminalView;
        view->setTerminal(terminals.back().get());
        // The layout makes the view a child of the window, which then deletes it.
        grid->addWidget(view, i / columns, i % columns);
    }
    window.resize(1900, 1060);
    window.show();
    // Let the window map and the views take their grids before the flood.
    QElapsedTimer settle;
    settle.start();
    // The main loop is not running yet, so events are handled by hand until the time is up.
    while (settle.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    // The pipeline's exit code is that of head, so yes being cut off by the closed pipe does not
    // count as a failure.
    const QStringList command{QStringLiteral("-c"), QStringLiteral("yes | head -c %1").arg(size)};

    // Starts at the full count, so commands that end early cannot bring it to 0 while others have
    // yet to report.
    int running = count, failed = 0;
    std::vector<double> pauses;
    QElapsedTimer sinceTick, elapsed;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Each entry is the whole time between ticks, about 10 ms when the loop is idle. A loop
        // held up for 80 ms adds one long entry, not eight.
        pauses.push_back(double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    // Started before the commands, so the throughput includes launching them.
    elapsed.start();
    const double cpuAtStart = threadCpuMs();
    const double queuedAtStart = runQueueWaitSeconds();
    const auto switchesAtStart = contextSwitches();
    const ReadScheduler::Counts countsAtStart = ReadScheduler::shared().counts();
    for (auto& terminal : terminals) {
        QObject::connect(terminal.get(), &Terminal::finished, &app, [&](int code) {
            failed += code != 0;
            if (--running == 0)
                app.quit();
        });
        const Status started = terminal->start(QStringLiteral("/bin/sh"), command, environment.toStringList(), {}, {});
        // One terminal that fails to start ends the run, as the total below assumes that all of
        // them flood.
        if (!started) {
            std::fprintf(stderr, "bench_TerminalFlood: %s\n", qPrintable(started.error()));
            return 1;
        }
    }
    // Started only now, so that launching the terminals does not show up as the first pause.
    sinceTick.start();
    ticker.start();
    // Drops what was recorded while the window was mapped and the terminals started.
    app.longestMs = 0;
    app.exec();
    ticker.stop();
    // The stretch since the last tick counts as a pause too. It also means the list is never
    // empty, which pauses.back() below relies on.
    pauses.push_back(double(sinceTick.nsecsElapsed()) / 1e6);
    const double seconds = double(elapsed.nsecsElapsed()) / 1e9;
    const double busySeconds = (threadCpuMs() - cpuAtStart) / 1e3;
    const double queuedSeconds = runQueueWaitSeconds() - queuedAtStart;
    const auto switches = contextSwitches();

    std::sort(pauses.begin(), pauses.end());
    // Worked out from the requested size, not from bytes received. By default 50 * 52428800 bytes,
    // printed as 2621 MB because the output divides by 1e6.
    const double total = double(bytesEach) * count;
    std::printf("terminals %d x %s (%.0f MB), %.1f s, %d failed\n", count, qPrintable(size), total / 1e6, seconds,
                failed);
    std::printf("10 ms timer: longest pause %.0f ms, median %.0f ms, p99 %.0f ms (%zu ticks)\n", pauses.back(),
                percentile(pauses, 0.5), percentile(pauses, 0.99), pauses.size());
    std::printf("throughput %.1f MB/s\n", total / 1e6 / seconds);
    std::printf("main thread on the processor %.1f s (%.0f %% of the run), waiting for one %.1f s\n",
                busySeconds, 100 * busySeconds / seconds, queuedSeconds);
    std::printf("main thread context switches: %ld waiting, %ld preempted\n", switches.first - switchesAtStart.first,
                switches.second - switchesAtStart.second);
    const ReadScheduler::Counts& counts = ReadScheduler::shared().counts();
    // The scheduler's counters are shared and keep running, so the values from before the start
    // are subtracted. With no turns at all the ratios print as 0 instead of dividing by zero.
    const quint64 turns = counts.turns - countsAtStart.turns;
    std::printf("read turns %llu, %.0f %% ended with output still waiting, %.1f pieces a turn\n",
                static_cast<unsigned long long>(turns),
                turns ? 100.0 * double(counts.turnsOverBudget - countsAtStart.turnsOverBudget) / double(turns) : 0.0,
                turns ? double(counts.pieces - countsAtStart.pieces) / double(turns) : 0.0);
    // A total well above the processor share means the thread spent most of that event waiting.
    std::printf("longest event %.0f ms, %.0f ms of it on the processor (type %d, to %s)\n", app.longestMs,
                app.longestCpuMs, int(app.longestType), app.longestReceiver.constData());
    return failed ? 1 : 0;
}
