// The editor on large texts: tokenizing and styling generated code and
// Markdown of 100 KB, 1 MB and 8 MB; opening 5 MB files in a shown editor
// (longest main-thread stall, when the text shows, when what is seen is
// coloured, when the whole text is); and how long a key press in the 5 MB
// file keeps the main thread.
#include "files/EditorDocument.h"
#include "files/SyntaxHighlighter.h"
#include "files/WordCount.h"
#include "files/views/CodeEditor.h"
#include "files/views/EditorScreen.h"
#include "files/views/EditorStyler.h"
#include "files/views/KestroTextView.h"
#include "files/views/StyleLayer.h"

#include "MainThreadStall.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QTextBlock>

#include <benchmark/benchmark.h>

using namespace kestro;

namespace {

QString generatedCode(qsizetype size) {
    QString text;
    text.reserve(size + 512);
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral(
                    "// Adds the values of row %1, \"scaled\".\n"
                    "static int computeRow%1(const std::vector<int>& values, double scale) {\n"
                    "    int total = 0x1F; /* start */\n"
                    "    for (auto value : values) {\n"
                    "        total += int(value * scale * 3.5e-2) + %1;\n"
                    "    }\n"
                    "    return total > 100 ? printf(\"%d\\n\", total) : Result::none;\n"
                    "}\n\n")
                    .arg(i);
    text.truncate(size);
    return text;
}

QString generatedMarkdown(qsizetype size) {
    QString text;
    text.reserve(size + 512);
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral(
                    "## Section %1\n\n"
                    "Some **strong** words, some *emphasis*, `inline code` and a [link](https://example.com/%1).\n\n"
                    "- [x] done item %1\n"
                    "- [ ] open item with #tag\n"
                    "  1. nested\n\n"
                    "> A quote about %1.\n\n"
                    "```swift\nlet value = %1\n```\n\n")
                    .arg(i);
    text.truncate(size);
    return text;
}

QString generated(bool markdown, qsizetype size) { return markdown ? generatedMarkdown(size) : generatedCode(size); }

QString writeFile(const QTemporaryDir& dir, const QString& name, const QString& text) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text.toUtf8());
    return path;
}

// A window-sized editor's visible blocks: the first 60.
QTextBlock lastVisible(const QTextDocument& document) {
    QTextBlock b = document.firstBlock();
    for (int i = 0; i < 60 && b.next().isValid(); ++i)
        b = b.next();
    return b;
}

} // namespace

// The work an edit causes: tokenize the whole text, then style the lines on
// screen.
static void BM_TokenizeAndStyle(benchmark::State& state) {
    const bool markdown = state.range(0) == 1;
    const QString text = generated(markdown, state.range(1));
    QTextDocument document;
    document.setPlainText(text);
    const EditorStyler::Look look{markdown ? Language::markdown : Language::cFamily, false, 1.0};
    for (auto _ : state) {
        const QList<SyntaxToken> tokens = SyntaxHighlighter::tokens(text, look.language);
        qsizetype ranges = 0;
        for (QTextBlock b = document.firstBlock(); b.isValid(); b = b.next()) {
            ranges += EditorStyler::blockFormats(tokens, b.position(), b.length() - 1, look).size();
            if (b == lastVisible(document))
                break;
        }
        benchmark::DoNotOptimize(ranges);
    }
    state.SetLabel(markdown ? "markdown" : "code");
}
BENCHMARK(BM_TokenizeAndStyle)
    ->ArgsProduct({{0, 1}, {100 * 1000, 1000 * 1000, 8 * 1000 * 1000}})
    ->Unit(benchmark::kMillisecond);

// Opening a 5 MB file in a shown editor, from the call to the whole text
// coloured.
static void BM_OpenLargeFileInEditor(benchmark::State& state) {
    const bool markdown = state.range(0) == 1;
    QTemporaryDir dir;
    const QString path = writeFile(dir, markdown ? "big.md" : "big.cpp", generated(markdown, 5 * 1000 * 1000));
    {
        // The application has shown its window, and with it its fonts and
        // styles, before a file opens: so has the benchmark.
        EditorDocument small(writeFile(dir, markdown ? "small.md" : "small.cpp", generated(markdown, 1000)));
        CodeEditor editor(small);
        editor.show();
        longestStallMs([&] { return editor.styleLayer() && !editor.styleLayer()->tokens().isEmpty(); });
    }
    double stall = 0, shownMs = 0, visibleMs = 0, wholeMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<EditorDocument> document;
        std::unique_ptr<CodeEditor> editor;
        bool shown = false, visible = false, whole = false;
        QTimer::singleShot(0, [&] {
            // As the workspace opens files.
            document = std::make_unique<EditorDocument>(path, nullptr, nullptr, EditorDocument::Load::inBackground);
            document->setAutosaveEnabled([] { return false; });
            editor = std::make_unique<CodeEditor>(*document);
            editor->resize(1000, 800);
            editor->show();
        });
        stall = std::max(stall, longestStallMs([&] {
            if (editor && !shown && editor->textView()->isVisible() &&
                !editor->textView()->document()->isEmpty()) {
                shown = true;
                shownMs = std::max(shownMs, double(clock.elapsed()));
            }
            if (editor && !visible && !editor->styleLayer()->tokens().isEmpty()) {
                visible = true;
                visibleMs = std::max(visibleMs, double(clock.elapsed()));
            }
            if (editor && !whole && !editor->styleLayer()->isPending() &&
                editor->styleLayer()->tokens().size() > 10000) {
                whole = true;
                wholeMs = std::max(wholeMs, double(clock.elapsed()));
            }
            return whole;
        }));
        editor.reset();
        document.reset();
    }
    state.counters["longest_main_thread_stall_ms"] = stall;
    state.counters["text_shown_ms"] = shownMs;
    state.counters["visible_coloured_ms"] = visibleMs;
    state.counters["all_coloured_ms"] = wholeMs;
    state.SetLabel(markdown ? "markdown" : "code");
}
BENCHMARK(BM_OpenLargeFileInEditor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One key press in the middle of a shown 5 MB file, from the event to the
// return to the event loop; then the longest main-thread stall while the
// colours and the word count catch up after typing.
static void BM_KeyPressInLargeFile(benchmark::State& state) {
    const bool markdown = state.range(0) == 1;
    QTemporaryDir dir;
    const QString path = writeFile(dir, markdown ? "big.md" : "big.cpp", generated(markdown, 5 * 1000 * 1000));
    {
        // The application has shown its window (and connected to the
        // desktop's services) before a file opens: so has the benchmark.
        EditorDocument small(writeFile(dir, markdown ? "small.md" : "small.cpp", generated(markdown, 1000)));
        CodeEditor editor(small);
        editor.show();
        QApplication::processEvents();
    }
    EditorDocument document(path);
    document.setAutosaveEnabled([] { return false; });
    // The editor with its status pill, which counts a Markdown file's words.
    EditorScreen screen(document);
    auto* editor = static_cast<CodeEditor*>(screen.editor());
    const WordCount* words = screen.pill()->words();
    auto settled = [&] { return !editor->styleLayer()->isPending() && !(words && words->isPending()); };
    screen.resize(1000, 800);
    screen.show();
    longestStallMs(settled);
    QTextCursor c = editor->textView()->textCursor();
    c.setPosition(document.textDocument()->characterCount() / 2);
    editor->textView()->setTextCursor(c);
    editor->textView()->ensureCursorVisible();
    QApplication::processEvents();
    double longest = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(editor->textView(), &press);
        QApplication::sendEvent(editor->textView(), &release);
        QApplication::processEvents(); // the repaint the key caused
        longest = std::max(longest, t.nsecsElapsed() / 1e6);
    }
    state.counters["longest_key_ms"] = longest;
    // Once typing pauses: the colours and the word count catch up.
    state.counters["longest_stall_after_typing_ms"] = longestStallMs(settled);
    if (words)
        state.counters["words"] = words->count().value_or(-1);
    state.SetLabel(markdown ? "markdown" : "code");
}
BENCHMARK(BM_KeyPressInLargeFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the application readies documents loaded in the background.
    CodeEditor::prepareBackgroundLoads();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
