// Previews of large files as the window sees them: a 50-megapixel PNG and a
// 300-page PDF, from the preview's creation to its first image on screen,
// with the longest pause of the main thread's event loop meanwhile (the gap
// between ticks of a 1 ms timer). Target: no pause over 50 ms.
#include "files/views/PreviewWidget.h"

#include "MainThreadStall.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace kestro;

namespace {

struct Files {
    QTemporaryDir dir;
    QString png = dir.filePath("large.png");
    QString pdf = dir.filePath("long.pdf");

    Files() {
        // 8,660 × 5,774 pixels: 50 million.
        QImage image(8660, 5774, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient gradient(0, 0, image.width(), image.height());
        gradient.setColorAt(0, Qt::darkBlue);
        gradient.setColorAt(1, Qt::yellow);
        p.fillRect(image.rect(), gradient);
        for (int i = 0; i < 200; ++i)
            p.drawEllipse(QPoint(i * 43, (i * 97) % image.height()), 300, 200);
        p.end();
        if (!image.save(png, "PNG", 9))
            std::fprintf(stderr, "could not write the PNG\n");

        QPdfWriter writer(pdf);
        QPainter page(&writer);
        QFont font = page.font();
        font.setPointSize(11);
        page.setFont(font);
        for (int i = 0; i < 300; ++i) {
            if (i)
                writer.newPage();
            for (int line = 0; line < 50; ++line)
                page.drawText(QPointF(300, 300 + line * 200),
                              QStringLiteral("Page %1, line %2: the quick brown fox jumps over the lazy dog.")
                                  .arg(i + 1)
                                  .arg(line + 1));
        }
    }
};

Files& files() {
    static Files f;
    return f;
}

struct Preview {
    double shownMs = 0;
    double stallMs = 0;
    // The main thread's own processor time within that stall.
    double stallCpuMs = 0;
};

// Shows a preview of `path` and waits for its first image; the time that
// took and the longest gap between ticks of a 1 ms timer meanwhile.
Preview preview(const QString& path) {
    bool shown = false;
    PreviewWidget widget;
    QObject::connect(&widget, &PreviewWidget::shown, [&] { shown = true; });
    widget.resize(1200, 900);
    // The preview goes into a window already on screen, as the editor's is:
    // making and first drawing the window is not the preview's time.
    widget.show();
    QElapsedTimer exposing;
    exposing.start();
    while (!(widget.windowHandle() && widget.windowHandle()->isExposed()) && exposing.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    QElapsedTimer took;
    took.start();
    widget.setUrl(path);
    Preview result;
    result.stallMs = longestStallMs(
        [&] {
            if (!shown && took.elapsed() < 120000)
                return false;
            // The first frame drawn with it.
            widget.repaint();
            return true;
        },
        &result.stallCpuMs);
    result.shownMs = took.nsecsElapsed() / 1e6;
    return result;
}

void run(benchmark::State& state, const QString& path) {
    Preview worst;
    for (auto _ : state) {
        const Preview one = preview(path);
        worst.shownMs = std::max(worst.shownMs, one.shownMs);
        if (one.stallMs > worst.stallMs) {
            worst.stallMs = one.stallMs;
            worst.stallCpuMs = one.stallCpuMs;
        }
    }
    state.counters["time_to_shown_ms"] = worst.shownMs;
    state.counters["longest_main_thread_stall_ms"] = worst.stallMs;
    state.counters["its_main_thread_cpu_ms"] = worst.stallCpuMs;
}

} // namespace

static void BM_Preview50MegapixelPng(benchmark::State& state) { run(state, files().png); }
BENCHMARK(BM_Preview50MegapixelPng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_Preview300PagePdf(benchmark::State& state) { run(state, files().pdf); }
BENCHMARK(BM_Preview300PagePdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    files();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
