// One frame of a terminal view: the whole 120x40 grid painted into an image,
// as the view paints it after a full-screen change, for three kinds of
// screen: plain text, coloured listings and a full-screen program's coloured
// words (every word in a colour of its own, 8-colour, bold and 256-colour).
#include "vt/TerminalPainter.h"
#include "vt/TerminalScreen.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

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
    TerminalScreen screen(kRows, kCols);
    const std::string bytes = screenBytes(int(state.range(0)));
    screen.write(bytes.data(), bytes.size());
    TerminalPainter painter;
    painter.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const QSizeF cell = painter.cellSize();
    QImage image(int(std::ceil(2 * TerminalPainter::padX + kCols * cell.width())),
                 int(std::ceil(2 * TerminalPainter::padY + kRows * cell.height())),
                 QImage::Format_ARGB32_Premultiplied);
    TerminalPainter::RowState row;
    row.focused = true;
    row.width = image.width();
    state.SetLabel(kKindNames[state.range(0)]);
    for (auto _ : state) {
        QPainter p(&image);
        p.fillRect(image.rect(), painter.colors.background);
        for (int r = 0; r < kRows; ++r)
            painter.paintRow(p, screen, r, row);
    }
}
BENCHMARK(BM_PaintFrame)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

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
