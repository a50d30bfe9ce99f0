// One frame of a terminal view: the whole 120x40 grid painted into an image,
// as the view paints it after a full-screen change, for three kinds of
// screen: plain text, coloured listings and a full-screen program's coloured
// words (every word in a colour of its own, 8-colour, bold and 256-colour).
// Each is painted as the view paints it, in the system's fixed font (about
// the pane's default of 12.5 px) and at 12.5 pt, where each glyph has about
// twice the pixels.
//
//   bench_TerminalPaintBench [--benchmark_filter=...]
//   (arguments: kind, point size x10 with 0 for the system's)
#include "vt/TerminalPainter.h"
#include "vt/TerminalScreen.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

using namespace kestro;

namespace {

constexpr int kRows = 40;
constexpr int kCols = 120;

const char* const kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit",
                              "sed", "do", "eiusmod", "tempor", "incididunt", "ut", "labore", "et", "dolore"};

// The bytes of one full screen of the given kind (a fixed pseudo-random sequence).
std::string screenBytes(int kind) {
    unsigned seed = 20240613;
    auto rnd = [&seed](unsigned n) {
        seed = unsigned((std::uint64_t(seed) * 16807) % 2147483647);
        return seed % n;
    };
    auto sgr = [&]() -> std::string {
        switch (rnd(3)) {
        case 0: return "\x1b[3" + std::to_string(1 + rnd(7)) + "m";
        case 1: return "\x1b[1;3" + std::to_string(1 + rnd(7)) + "m";
        default: return "\x1b[38;5;" + std::to_string(rnd(256)) + "m";
        }
    };
    std::string out;
    for (int row = 1; row <= kRows; ++row) {
        out += "\x1b[" + std::to_string(row) + ";1H";
        int used = 0;
        while (used < kCols - 12) {
            const std::string word = kWords[rnd(17)];
            if (kind == 0)
                out += word + " ";
            else if (kind == 1)
                out += (rnd(2) ? sgr() + word + "\x1b[0m" : word) + " ";
            else
                out += sgr() + word + " ";
            used += int(word.size()) + 1;
        }
        out += "\x1b[0m";
    }
    return out;
}

const char* const kKindNames[] = {"plain", "coloured", "repaints"};

void BM_PaintFrame(benchmark::State& state) {
    const int kind = int(state.range(0));
    TerminalScreen screen(kRows, kCols);
    const std::string bytes = screenBytes(kind);
    screen.write(bytes.data(), bytes.size());
    TerminalPainter painter;
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (state.range(1) > 0)
        font.setPointSizeF(qreal(state.range(1)) / 10);
    painter.setFont(font);
    const QSizeF cell = painter.cellSize();
    QImage image(int(std::ceil(2 * TerminalPainter::padX + kCols * cell.width())),
                 int(std::ceil(2 * TerminalPainter::padY + kRows * cell.height())),
                 QImage::Format_ARGB32_Premultiplied);
    TerminalPainter::RowState row;
    row.focused = true;
    row.width = image.width();
    std::vector<char> blinks(kRows);
    state.SetLabel(std::string(kKindNames[kind]) + ", " + std::to_string(font.pointSizeF()) + " pt");
    for (auto _ : state) {
        QPainter p(&image);
        painter.paintRows(p, screen, 0, kRows - 1, image.rect(), row, blinks);
    }
}
BENCHMARK(BM_PaintFrame)->ArgsProduct({{0, 1, 2}, {0, 125}})->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
