// Typing into the composer: one keystroke is the key press, the queries and
// lists it changes, the deferred height write and the repaint of the whole
// composer. Timed in an eight-line composer with the palette open over the
// pinned agent's catalog, with the file list open over 20,000 paths, and
// after a long paste.
// Reported: the median and the 99th percentile per keystroke.
#include "BenchMain.h"
#include "../tests/support/RecordedCatalog.h"
#include "LoadAverage.h"
#include "chat/ChatDraft.h"
#include "chat/views/ChatComposer.h"
#include "chat/views/ChatComposerTextView.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ComposerField.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace kestro;

namespace {

struct Typing {
    QWidget window;
    ChatDraft draft;
    ChatComposer* composer = nullptr;

    Typing() {
        ChatContext::install(&window);
        composer = new ChatComposer(draft, {std::make_shared<test::CatalogChat>(QStringLiteral(KESTRO_FIXTURES_DIR)), [] { return false; }, {}, {}},
                                    QUuid::createUuid(), nullptr, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->addStretch(1);
        layout->addWidget(composer);
        window.resize(720, 900);
        window.show();
        QCoreApplication::processEvents();
    }

    // One key typed as a person would, until the composer has painted it.
    double keystroke(Qt::Key key, const QString& text) {
        QElapsedTimer clock;
        clock.start();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(composer->textView(), &press);
        QCoreApplication::processEvents();
        composer->repaint();
        return double(clock.nsecsElapsed()) / 1e6;
    }

    void report(benchmark::State& state, std::vector<double> times) {
        std::sort(times.begin(), times.end());
        if (times.empty())
            return;
        state.counters["p50_ms"] = times[times.size() / 2];
        state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
        state.counters["load"] = loadAverage();
    }
};

QString eightLines(const QString& first) {
    QStringList lines{first};
    for (int i = 2; i <= 8; ++i)
        lines.append(QStringLiteral("line %1 of a message long enough to wrap in the field at this width").arg(i));
    return lines.join(QLatin1Char('\n'));
}

void BM_TypingWithThePaletteOpen(benchmark::State& state) {
    Typing typing;
    typing.composer->textView()->setPlainText(eightLines(QStringLiteral("/c")));
    QTextCursor cursor = typing.composer->textView()->textCursor();
    cursor.setPosition(2);
    typing.composer->textView()->setTextCursor(cursor);
    QCoreApplication::processEvents();
    if (!typing.composer->field()->paletteShown())
        state.SkipWithError("the palette did not open");
    std::vector<double> times;
    for (auto _ : state) {
        // A letter and its erasure: the palette stays open throughout.
        times.push_back(typing.keystroke(Qt::Key_O, QStringLiteral("o")));
        times.push_back(typing.keystroke(Qt::Key_Backspace, {}));
    }
    typing.report(state, std::move(times));
}
BENCHMARK(BM_TypingWithThePaletteOpen)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_TypingWithTheFileListOpen(benchmark::State& state) {
    Typing typing;
    QStringList paths;
    for (int i = 0; paths.size() < 20000; ++i)
        for (int j = 0; j < 40 && paths.size() < 20000; ++j)
            paths.append(QStringLiteral("src/module_%1/part_%2/source_file_%3.cpp").arg(i % 50).arg(i).arg(j));
    typing.composer->field()->setFiles(paths);
    typing.composer->textView()->setPlainText(eightLines(QStringLiteral("first line")) + QStringLiteral(" @s"));
    typing.composer->textView()->moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    if (!typing.composer->field()->mentionShown())
        state.SkipWithError("the file list did not open");
    std::vector<double> times;
    for (auto _ : state) {
        times.push_back(typing.keystroke(Qt::Key_O, QStringLiteral("o")));
        times.push_back(typing.keystroke(Qt::Key_Backspace, {}));
    }
    typing.report(state, std::move(times));
}
BENCHMARK(BM_TypingWithTheFileListOpen)->Unit(benchmark::kMillisecond)->Iterations(300);

// Typing after a pasted log of some 5 MB (70,000 lines): every read of the
// field's text copies all of it.
void BM_TypingAfterALongPaste(benchmark::State& state) {
    Typing typing;
    QStringList lines;
    for (int i = 0; i < 70000; ++i)
        lines.append(QStringLiteral("2026-12-18 07:47:%1 worker %2 handled request %3 in 12 ms").arg(i % 60).arg(i % 8).arg(i));
    typing.composer->textView()->setPlainText(lines.join(QLatin1Char('\n')));
    typing.composer->textView()->moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    std::vector<double> times;
    for (auto _ : state) {
        times.push_back(typing.keystroke(Qt::Key_O, QStringLiteral("o")));
        times.push_back(typing.keystroke(Qt::Key_Backspace, {}));
    }
    typing.report(state, std::move(times));
}
BENCHMARK(BM_TypingAfterALongPaste)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks<QApplication>(argc, argv);
}
