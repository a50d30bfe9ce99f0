// Typing latency of a pseudo-terminal: a key written to the terminal, its
// echo (the terminal's own, in raw mode) read back and handed on, measured
// from the write until the echo arrives, for keys typed a few milliseconds
// apart with the loop otherwise idle. With -f, N other terminals flood
// meanwhile (`yes`).
//
//   bench_TerminalEcho [-k KEYS] [-f N]
#include "vt/PseudoTerminal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace kestro;

namespace {

PseudoTerminal::Options shell(const char* script) {
    PseudoTerminal::Options o;
    o.program = QStringLiteral("/bin/sh");
    o.arguments = {QStringLiteral("-c"), QString::fromLatin1(script)};
    return o;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int keys = 1000, flooding = 0;
    while (args.size() >= 2) {
        const QString option = args.takeFirst(), value = args.takeFirst();
        if (option == QLatin1String("-k"))
            keys = value.toInt();
        else if (option == QLatin1String("-f"))
            flooding = value.toInt();
    }

    std::vector<std::unique_ptr<PseudoTerminal>> floods;
    for (int i = 0; i < flooding; ++i) {
        floods.push_back(std::make_unique<PseudoTerminal>());
        floods.back()->onData = [](const char*, std::size_t) {};
        if (!floods.back()->start(shell("exec yes")).ok())
            return 1;
    }

    PseudoTerminal pty;
    if (!pty.start(shell("stty raw; echo ready; exec sleep 1000")).ok())
        return 1;
    QByteArray seen;
    bool ready = false;
    QElapsedTimer clock;
    std::vector<double> latencies;
    auto type = [&] {
        clock.start();
        pty.write(QByteArray("k"));
    };
    pty.onData = [&](const char* bytes, std::size_t length) {
        if (!ready) {
            seen.append(bytes, qsizetype(length));
            if (seen.contains("ready\n")) {
                ready = true;
                QTimer::singleShot(200, &app, type);
            }
            return;
        }
        latencies.push_back(double(clock.nsecsElapsed()) / 1e3);
        if (int(latencies.size()) >= keys)
            app.quit();
        else
            QTimer::singleShot(5, &app, type);
    };
    QTimer::singleShot(120000, &app, [&app] { app.exit(1); });
    const int code = app.exec();
    pty.terminate(0);
    std::sort(latencies.begin(), latencies.end());
    if (latencies.empty())
        return 1;
    auto at = [&](double p) { return latencies[std::min(latencies.size() - 1, std::size_t(p * double(latencies.size())))]; };
    std::printf("echo latency over %zu keys%s: median %.0f us, p90 %.0f us, p99 %.0f us, longest %.0f us\n",
                latencies.size(), flooding ? qPrintable(QStringLiteral(" (%1 terminals flooding)").arg(flooding)) : "",
                at(0.5), at(0.9), at(0.99), latencies.back());
    PseudoTerminal::endAll(200);
    return code;
}
