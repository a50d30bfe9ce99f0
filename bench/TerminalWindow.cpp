// A window holding one pane terminal view (default style) of an exact grid,
// running a command; it quits when the command ends, with its exit code.
// Used to measure and compare the view against other terminals under Xvfb
// (scripts/bench-terminal-cat, scripts/vttest-shots):
//
//   bench_TerminalWindow [-g COLSxROWS] [-T TITLE] COMMAND [ARGUMENTS...]
//
// The grid is 80x24 unless -g says otherwise; the title is "kestro-terminal".
// The command runs with our environment and TERM=xterm-256color, as a
// console pane's shell does. The font and grid go to standard error, and at
// the end how the output went from the terminal to the screen: the read
// turns and the pieces read in them, the main thread's processor time, its
// time waiting for a processor and the frames it drew.
#include "console/views/KestroTerminalView.h"
#include "vt/ReadScheduler.h"
#include "vt/Terminal.h"

#include "ThreadTimes.h"

#include <QApplication>
#include <QFontInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <QElapsedTimer>

#include <cmath>
#include <cstdio>
#include <ctime>

using namespace kestro;

namespace {

// The application, timing the main thread: how long it spent handling
// events (the rest it slept in the event loop, or read the display's
// events), and how many frames it drew and how long they took (painting and
// handing the picture to the display).
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (m_depth > 0)
            return QApplication::notify(receiver, event);
        const bool frame = event->type() == QEvent::UpdateRequest && receiver->isWidgetType();
        QElapsedTimer handling;
        handling.start();
        ++m_depth;
        const bool done = QApplication::notify(receiver, event);
        --m_depth;
        const qint64 ns = handling.nsecsElapsed();
        busyNs += ns;
        if (frame) {
            ++frames;
            frameNs += ns;
        }
        return done;
    }

    qint64 busyNs = 0;
    qint64 frameNs = 0;
    int frames = 0;

private:
    int m_depth = 0;
};

double threadCpuSeconds() {
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return double(cpu.tv_sec) + double(cpu.tv_nsec) / 1e9;
}

// `mainCpu`, `mainWaited`: the main thread's processor seconds and seconds
// waited for a processor when the command started.
void printHandOff(const TimedApplication& app, double seconds, double mainCpu, double mainWaited) {
    const ReadScheduler::Counts& turns = ReadScheduler::shared().counts();
    std::fprintf(stderr,
                 "bench_TerminalWindow: %.3f s; read turns %llu (%llu over budget), pieces %llu; processor: main "
                 "thread %.3f s, waiting for a processor %.3f s; handling events %.3f s, of which drawing %d frames "
                 "%.3f s\n",
                 seconds, static_cast<unsigned long long>(turns.turns),
                 static_cast<unsigned long long>(turns.turnsOverBudget), static_cast<unsigned long long>(turns.pieces),
                 threadCpuSeconds() - mainCpu, runQueueWaitSeconds() - mainWaited, double(app.busyNs) / 1e9,
                 app.frames, double(app.frameNs) / 1e9);
}

int usage() {
    std::fputs("usage: bench_TerminalWindow [-g COLSxROWS] [-T TITLE] COMMAND [ARGUMENTS...]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    TimedApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int cols = 80, rows = 24;
    QString title = QStringLiteral("kestro-terminal");
    while (args.size() >= 2 && args.front().startsWith(u'-')) {
        const QString option = args.takeFirst(), value = args.takeFirst();
        const auto grid = QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)$")).match(value);
        if (option == QLatin1String("-g") && grid.hasMatch()) {
            cols = grid.captured(1).toInt();
            rows = grid.captured(2).toInt();
        } else if (option == QLatin1String("-T")) {
            title = value;
        } else {
            return usage();
        }
    }
    if (args.isEmpty() || cols < 2 || rows < 1)
        return usage();

    Terminal terminal;
    KestroTerminalView view;
    view.setWindowTitle(title);
    // The padding around the grid is what the 80x24 size hint has beyond its cells.
    const QSizeF cell = view.cellSize();
    const QSize hint = view.sizeHint();
    const QSize padding(hint.width() - int(std::ceil(80 * cell.width())),
                        hint.height() - int(std::ceil(24 * cell.height())));
    view.setFixedSize(int(std::ceil(cols * cell.width())) + padding.width(),
                      int(std::ceil(rows * cell.height())) + padding.height());

    // Attached at its final size: the grid fits it before the command starts.
    view.setTerminal(&terminal);
    QObject::connect(&terminal, &Terminal::finished, &app, [&app](int code) { app.exit(code); });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    // A bare name is looked up on the PATH, as a shell would.
    const QString command = args.takeFirst();
    const QString found = QStandardPaths::findExecutable(command);
    const QString program = found.isEmpty() ? command : found;
    const Status started = terminal.start(program, args, environment.toStringList(), QString(), QString());
    if (!started) {
        std::fprintf(stderr, "bench_TerminalWindow: %s\n", qPrintable(started.error()));
        return 1;
    }
    if (view.columns() != cols || view.rows() != rows) {
        std::fprintf(stderr, "bench_TerminalWindow: grid is %dx%d, not %dx%d\n", view.columns(), view.rows(), cols,
                     rows);
        return 1;
    }
    // The pixel size too, so that another terminal can be given the same font exactly.
    const QFont font = view.terminalFont();
    const double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * view.logicalDpiY() / 72.0;
    std::fprintf(stderr, "bench_TerminalWindow: font \"%s\" %.1fpt %.2fpx, cell %.2fx%.2f px, grid %dx%d\n",
                 qPrintable(QFontInfo(font).family()), font.pointSizeF(), pixels, cell.width(), cell.height(), cols,
                 rows);
    view.show();
    QElapsedTimer running;
    running.start();
    const double mainCpu = threadCpuSeconds();
    const double mainWaited = runQueueWaitSeconds();
    const int code = app.exec();
    printHandOff(app, double(running.nsecsElapsed()) / 1e9, mainCpu, mainWaited);
    return code;
}
