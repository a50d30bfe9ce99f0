// Parse plus screen update of the terminal model, beside the parser alone
// with a handler that does nothing, on three kinds of output.
// Also the memory a screen with a full scrollback of 10,000 lines holds, the
// time and the allocations of adding lines to a full scrollback, and the
// time a column change takes to re-flow it.
#include "vt/TerminalParser.h"
#include "vt/TerminalScreen.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

// Every allocation of the program is counted, to tell how many adding a
// line to the scrollback takes.
namespace {
std::atomic<std::uint64_t> g_allocations{0};
}

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace kestro;

namespace {

constexpr int kRows = 40;
constexpr int kCols = 120;
constexpr std::size_t kInputSize = 8 << 20;

const char* const kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit",
                              "sed", "do", "eiusmod", "tempor", "incididunt", "ut", "labore", "et", "dolore"};

std::string plainText() {
    std::string out;
    unsigned n = 0;
    while (out.size() < kInputSize) {
        std::string line;
        while (line.size() < 78)
            line += std::string(kWords[n++ % 17]) + ' ';
        out += line + "\r\n";
    }
    return out;
}

std::string colouredListing() {
    std::string out;
    unsigned n = 0;
    while (out.size() < kInputSize) {
        for (int col = 0; col < 4; ++col, ++n) {
            const char* word = kWords[n % 17];
            switch (n % 4) {
            case 0: out += "\x1b[1;34m" + std::string(word) + "/\x1b[0m"; break;
            case 1: out += "\x1b[1;32m" + std::string(word) + ".sh\x1b[0m"; break;
            case 2: out += "\x1b[38;5;208m" + std::string(word) + ".tar.gz\x1b[0m"; break;
            default: out += std::string(word) + ".txt"; break;
            }
            out += "    ";
        }
        out += "\r\n";
    }
    return out;
}

std::string fullScreenUpdates() {
    std::string out;
    unsigned frame = 0;
    while (out.size() < kInputSize) {
        out += "\x1b[H";
        for (int r = 1; r <= kRows; ++r) {
            out += "\x1b[" + std::to_string(r) + ";1H\x1b[" + std::to_string(31 + (r + frame) % 7) + "m";
            std::string row;
            while (row.size() < std::size_t(kCols))
                row += kWords[(r * 7 + frame + row.size()) % 17];
            row.resize(kCols - 1);
            out += row + "\x1b[0m";
        }
        ++frame;
    }
    return out;
}

// Lines as a build or a listing prints them: 0 to about 110 columns, one in
// five 120 to 200 (so it wraps), in one colour or in several.
std::string variedLines(bool coloured) {
    std::string out;
    unsigned seed = 20240613;
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    while (out.size() < kInputSize) {
        const unsigned length = next(5) == 0 ? 120 + next(80) : next(110);
        std::string line;
        while (line.size() < length) {
            const char* word = kWords[next(17)];
            if (coloured)
                line += "\x1b[3" + std::to_string(1 + next(7)) + "m" + word + "\x1b[0m ";
            else
                line += std::string(word) + ' ';
        }
        out += line + "\r\n";
    }
    return out;
}

const std::string& input(int kind) {
    static const std::string inputs[3] = {plainText(), colouredListing(), fullScreenUpdates()};
    return inputs[kind];
}

const char* const kKindNames[] = {"plain", "ls-colours", "full-screen"};

void BM_ParseAndScreen(benchmark::State& state) {
    const std::string& data = input(int(state.range(0)));
    state.SetLabel(kKindNames[state.range(0)]);
    for (auto _ : state) {
        TerminalScreen screen(kRows, kCols);
        screen.write(data.data(), data.size());
        benchmark::DoNotOptimize(screen.historySize());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}

// Counts what it is handed, so that nothing is optimised away.
class CountingHandler : public TerminalParser::Handler {
public:
    std::size_t seen = 0;
    void printAscii(const char*, std::size_t length) override { seen += length; }
    void print(char32_t) override { ++seen; }
    void execute(char32_t) override { ++seen; }
    void escape(const TerminalSequence&) override { ++seen; }
    void csi(const TerminalSequence& seq) override { seen += std::size_t(seq.count); }
    void osc(std::string_view) override { ++seen; }
    void dcs(const TerminalSequence&, std::string_view) override { ++seen; }
};

void BM_ParserOnly(benchmark::State& state) {
    const std::string& data = input(int(state.range(0)));
    state.SetLabel(kKindNames[state.range(0)]);
    for (auto _ : state) {
        CountingHandler handler;
        TerminalParser parser(handler);
        parser.feed(data.data(), data.size());
        benchmark::DoNotOptimize(handler.seen);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}

// The heap a screen holds once its scrollback is full of typical lines.
void BM_ScrollbackMemory(benchmark::State& state) {
    const std::string& data = input(1);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        auto* screen = new TerminalScreen(kRows, kCols, 10000);
        std::size_t fed = 0;
        while (screen->historySize() < 10000 && fed < data.size()) {
            screen->write(data.data() + fed, 4096);
            fed += 4096;
        }
        bytes = mallinfo2().uordblks - before;
        delete screen;
    }
    state.counters["bytes_per_view"] = double(bytes);
    state.counters["bytes_per_line"] = double(bytes) / 10000.0;
}

// Lines added to a scrollback that is full already: what a long build's
// output costs once the first 10,000 lines are in. Counts the allocations
// per line added.
void BM_ScrollbackAppend(benchmark::State& state) {
    static const std::string inputs[2] = {variedLines(false), variedLines(true)};
    const std::string& data = inputs[state.range(0)];
    state.SetLabel(state.range(0) ? "varied, coloured" : "varied");
    TerminalScreen screen(kRows, kCols, 10000);
    // Filled first, with the same kind of lines.
    screen.write(data.data(), data.size());
    std::int64_t lines = 0;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::int64_t base = screen.historyBase();
        const std::uint64_t before = g_allocations.load(std::memory_order_relaxed);
        screen.write(data.data(), data.size());
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
        lines += screen.historyBase() - base;
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
    state.counters["ns_per_line"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations_per_line"] = lines ? double(allocations) / double(lines) : 0;
}

// One column change of a screen with 10,000 plain text lines (80 to 90
// columns) in its scrollback, between 120 columns and the width given, in
// turn: at 100 columns the lines fit as they are, at 70 each is cut in two
// rows and joined again (the limit leaves room for the rows).
void BM_Reflow(benchmark::State& state) {
    const std::string& data = input(0);
    TerminalScreen screen(kRows, kCols, 20000);
    std::size_t fed = 0;
    while (screen.historySize() < 10000 && fed < data.size()) {
        const std::size_t piece = std::min<std::size_t>(data.find('\n', fed) + 1, data.size()) - fed;
        screen.write(data.data() + fed, piece);
        fed += piece;
    }
    const int narrow = int(state.range(0));
    bool wide = true;
    for (auto _ : state) {
        wide = !wide;
        screen.resize(kRows, wide ? kCols : narrow);
        benchmark::DoNotOptimize(screen.historySize());
    }
    screen.resize(kRows, kCols);
    state.counters["history_lines"] = double(screen.historySize());
}

} // namespace

BENCHMARK(BM_ParseAndScreen)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParserOnly)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollbackMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollbackAppend)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reflow)->Arg(100)->Arg(70)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
