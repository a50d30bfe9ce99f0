// A window holding one pane terminal view (default style) of an exact grid,
// running a command; it quits when the command ends, with its exit code.
// Used to measure and compare the view against other terminals under Xvfb
// (scripts/bench-terminal-cat, scripts/vttest-shots):
//
//   bench_TerminalWindow [-g COLSxROWS] [-T TITLE] COMMAND [ARGUMENTS...]
//
// The grid is 80x24 unless -g says otherwise; the title is "kestro-terminal".
// The command runs with our environment and TERM=xterm-256color, as a
// console pane's shell does. The font and grid go to standard error.
#include "console/views/KestroTerminalView.h"
#include "vt/Terminal.h"

#include <QApplication>
#include <QFontInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cmath>
#include <cstdio>

using namespace kestro;

namespace {

int usage() {
    std::fputs("usage: bench_TerminalWindow [-g COLSxROWS] [-T TITLE] COMMAND [ARGUMENTS...]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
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
    std::fprintf(stderr, "bench_TerminalWindow: font \"%s\" %.1fpt, cell %.2fx%.2f px, grid %dx%d\n",
                 qPrintable(QFontInfo(view.terminalFont()).family()), view.terminalFont().pointSizeF(), cell.width(),
                 cell.height(), cols, rows);
    view.show();
    return app.exec();
}
