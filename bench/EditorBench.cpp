// The editor on large texts: tokenizing and styling generated code and
// Markdown of 100 KB, 1 MB and 8 MB; opening 5 MB files in a shown editor
// (longest main-thread stall, when the text shows, when what is seen is
// coloured, when the whole text is); how long a key press in the 5 MB file
// keeps the main thread; and switching the editor area back to a tab of a
// 250,000-character file.
//
// The editor at the sizes people open (BM_LargeCodeFile, BM_OneLineJson):
// an 8 MB code file of 121,000 lines and a 7 MB JSON file on one line, each
// opened as the workspace opens files and shown 1000 × 800. For each: open to the first paint that shows text,
// key press to the paint that shows the character (p99 over 100 keys typed
// at ten a second), the process's processor use while the file sits shown
// and idle, and for the one-line file the longest main-thread pause while
// scrolling it end to end. BM_FindInLargeFile: the find bar in such
// files. Each figure is printed beside its target with the
// load average, so a figure from a loaded machine reads as one.
#include "app/Workspace.h"
#include "app/WorkspaceTab.h"
#include "app/shell/EditorPanes.h"
#include "app/shell/TabScreen.h"
#include "files/DisplayText.h"
#include "files/EditorDocument.h"
#include "files/SyntaxHighlighter.h"
#include "files/WordCount.h"
#include "files/views/CodeEditor.h"
#include "files/views/EditorScreen.h"
#include "files/views/EditorStyler.h"
#include "files/views/KestroTextView.h"
#include "files/views/StyleLayer.h"

#include "BenchMain.h"
#include "EditorTexts.h"
#include "LoadAverage.h"
#include "MainThreadStall.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <vector>

using namespace kestro;
using namespace kestro::bench;

namespace {

// A window-sized editor's visible blocks: the first 60.
QTextBlock lastVisible(const QTextDocument& document) {
    QTextBlock b = document.firstBlock();
    for (int i = 0; i < 60 && b.next().isValid(); ++i)
        b = b.next();
    return b;
}

void report(const char* file, const char* figure, double value, const char* unit, const char* target) {
    std::printf("  %-10s %-44s %10.1f %-3s (target %s; load %.1f)\n", file, figure, value, unit, target,
                loadAverage());
    std::fflush(stdout);
}

double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 +
           usage.ru_stime.tv_usec / 1e3;
}

// Counts the paints of a widget; `painted` runs after each.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    ~PaintCounter() override {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }
    int paints = 0;
    std::function<void()> painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_widget && event->type() == QEvent::Paint) {
            ++paints;
            if (painted)
                painted();
        }
        return false;
    }

private:
    QPointer<QWidget> m_widget;
};

// Runs the event loop for `ms` milliseconds, sleeping while there is
// nothing to do.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done`, looked at after each paint of `painted`
// (when given) and every 5 ms, or until `timeoutMs`.
void runUntil(const std::function<bool()>& done, int timeoutMs, PaintCounter* painted = nullptr) {
    if (done())
        return;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(5);
    if (painted)
        painted->painted = [&] {
            if (done())
                loop.quit();
        };
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    if (painted)
        painted->painted = nullptr;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t i = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[i];
}

struct Opened {
    std::unique_ptr<EditorDocument> document;
    std::unique_ptr<QWidget> window;
    EditorScreen* screen = nullptr;
    CodeEditor* editor = nullptr;
};

// Opens the file as the workspace does, in an active window, and returns
// once the first paint showing text is done (with the time it took).
Opened open(const QString& path, double& firstPaintMs) {
    Opened o;
    QElapsedTimer clock;
    clock.start();
    o.document = std::make_unique<EditorDocument>(path, nullptr, nullptr, EditorDocument::Load::inBackground);
    o.document->setAutosaveEnabled([] { return false; });
    o.window = std::make_unique<QWidget>();
    o.window->resize(1000, 800);
    o.screen = new EditorScreen(*o.document, Opener::Function(), o.window.get());
    o.screen->setGeometry(0, 0, 1000, 800);
    o.editor = static_cast<CodeEditor*>(o.screen->editor());
    o.window->show();
    QApplication::setActiveWindow(o.window.get());
    o.editor->textView()->setFocus();
    PaintCounter paints(o.editor->textView()->viewport());
    firstPaintMs = -1;
    runUntil(
        [&] {
            if (firstPaintMs < 0 && paints.paints > 0 && !o.editor->textView()->document()->isEmpty())
                firstPaintMs = double(clock.elapsed());
            return firstPaintMs >= 0;
        },
        120000, &paints);
    return o;
}

// Waits until the editor has nothing left to do: loaded, coloured.
void settle(Opened& o) {
    runUntil([&] { return !o.document->isLoading() && o.editor->styleLayer() && !o.editor->styleLayer()->isPending(); },
             120000);
    runFor(300);
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Key press to the paint that shows the character, `keys` keys ten a second
// apart, at `position`; with `cpu`, also the main thread's processor time of
// each (the part a loaded machine does not stretch).
std::vector<double> typeKeys(Opened& o, int keys, qsizetype position, std::vector<double>* cpu = nullptr) {
    KestroTextView* view = o.editor->textView();
    QTextCursor c = view->textCursor();
    c.setPosition(int(position));
    view->setTextCursor(c);
    view->ensureCursorVisible();
    runFor(200);
    PaintCounter paints(view->viewport());
    std::vector<double> times;
    QElapsedTimer budget;
    budget.start();
    for (int i = 0; i < keys && budget.elapsed() < 120000; ++i) {
        const int before = paints.paints;
        const double cpuBefore = threadCpuMs();
        QElapsedTimer t;
        t.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(view, &press);
        QApplication::sendEvent(view, &release);
        runUntil([&] { return paints.paints > before; }, 60000, &paints);
        times.push_back(t.nsecsElapsed() / 1e6);
        if (cpu)
            cpu->push_back(threadCpuMs() - cpuBefore);
        runFor(std::max(0, 100 - int(t.elapsed())));
    }
    return times;
}

// The process's processor use while the file sits shown and idle, in
// percent of one processor.
double idleCpuPercent(int ms) {
    runFor(500);
    const double cpu = processCpuMs();
    QElapsedTimer t;
    t.start();
    runFor(ms);
    return 100.0 * (processCpuMs() - cpu) / double(t.elapsed());
}

void measure(const char* name, const QString& path, bool scroll, int keys, qsizetype typeAt,
             const char* keyTarget) {
    double firstPaintMs = 0;
    Opened o = open(path, firstPaintMs);
    report(name, "open to first paint", firstPaintMs, "ms", "<= 500 ms");
    settle(o);
    report(name, "idle processor use after showing", idleCpuPercent(3000), "%", "< 1 %");
    if (scroll) {
        QScrollBar* bar = o.editor->textView()->verticalScrollBar();
        bar->setValue(0);
        runFor(100);
        bool done = false;
        QTimer step;
        step.setInterval(16);
        QObject::connect(&step, &QTimer::timeout, [&] {
            if (bar->value() >= bar->maximum()) {
                done = true;
                return;
            }
            bar->setValue(std::min(bar->maximum(), bar->value() + std::max(1, bar->pageStep())));
        });
        step.start();
        QElapsedTimer whole;
        whole.start();
        const double pause = longestStallMs([&] { return done || whole.elapsed() > 300000; });
        report(name, "longest pause scrolling end to end", pause, "ms", "<= 100 ms");
    }
    const qsizetype at = typeAt >= 0 ? typeAt : o.document->text().size() / 2;
    std::vector<double> cpu;
    const std::vector<double> times = typeKeys(o, keys, at, &cpu);
    report(name, "key press to painted character, p99", percentile(times, 0.99), "ms", keyTarget);
    report(name, "key press to painted character, median", percentile(times, 0.5), "ms", "-");
    report(name, "  main-thread processor time of a key, p99", percentile(cpu, 0.99), "ms", "<= 8 ms");
    report(name, "  main-thread processor time of a key, median", percentile(cpu, 0.5), "ms", "-");
    report(name, "idle processor use after typing", idleCpuPercent(3000), "%", "< 1 %");
    QElapsedTimer closing;
    closing.start();
    o.window.reset();
    o.document.reset();
    report(name, "close", double(closing.elapsed()), "ms", "-");
}

QTemporaryDir& files() {
    static QTemporaryDir dir;
    return dir;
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

// Following one typed character in the middle of the 8 MB code file, or of
// 5 MB of Markdown: the tokens around it made anew, those after it moved.
static void BM_FollowKeyPress(benchmark::State& state) {
    const bool markdown = state.range(0) == 1;
    QString text = markdown ? generated(true, 5 * 1000 * 1000) : codeOfLines(8 * 1000 * 1000);
    SyntaxTokens tokens(markdown ? Language::markdown : Language::cFamily);
    QElapsedTimer whole;
    whole.start();
    tokens.tokenize(text);
    state.counters["tokenize_whole_ms"] = double(whole.elapsed());
    qsizetype at = text.indexOf(u'\n', text.size() / 2) + 10;
    qsizetype scanned = 0;
    for (auto _ : state) {
        // A letter, then a space: a word grows, then splits in two.
        text.insert(at, state.iterations() % 2 ? u' ' : u'x');
        const std::optional<TokenRange> redone = tokens.update(text, at, 0, 1);
        scanned = std::max(scanned, redone ? redone->length : -1);
        ++at;
    }
    state.counters["longest_scan_chars"] = double(scanned);
    state.counters["tokens"] = double(tokens.tokens().size());
    state.SetLabel(markdown ? "markdown" : "code");
}
BENCHMARK(BM_FollowKeyPress)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(200);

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

// Switching the editor area back to the tab of a 250,000-character code
// file from a small file's tab, as a click on its tab does: from the call to
// the paint that shows it. "editors_built" counts the editors made for the
// large file over all switches.
static void BM_SwitchBackToLargeFile(benchmark::State& state) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("proj"));
    QDir().mkpath(folder);
    const QString big = writeFile(dir, QStringLiteral("proj/big.cpp"), generatedCode(250 * 1000));
    const QString small = writeFile(dir, QStringLiteral("proj/small.txt"), QStringLiteral("a few words\n"));
    Workspace::Environment env;
    env.spaceFolder = [folder] { return folder; };
    env.now = [] { return QDateTime::currentDateTime(); };
    Workspace workspace(false, env);
    workspace.setAutosaveEnabled(false);
    workspace.openFile(big);
    workspace.openFile(small);
    const WorkspaceTab bigTab = workspace.openTabs().tabs().first();
    const WorkspaceTab smallTab = workspace.openTabs().tabs().last();
    QWidget window;
    window.resize(1000, 800);
    auto* panes = new EditorPanes(workspace.openTabs(), [](const QString&) {}, &window);
    panes->setGeometry(0, 0, 1000, 800);
    window.show();
    workspace.openTabs().activate(bigTab);
    longestStallMs([&] { return panes->left() && panes->left()->id() == bigTab.id(); });
    QApplication::processEvents();
    int built = 0;
    QPointer<QWidget> lastScreen;
    for (auto _ : state) {
        state.PauseTiming();
        workspace.openTabs().activate(smallTab);
        QApplication::processEvents();
        state.ResumeTiming();
        workspace.openTabs().activate(bigTab);
        TabScreen* screen = panes->left();
        screen->repaint();
        QApplication::processEvents();
        if (screen != lastScreen.data()) {
            ++built;
            lastScreen = screen;
        }
    }
    state.counters["editors_built"] = built;
}
BENCHMARK(BM_SwitchBackToLargeFile)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

static void BM_LargeCodeFile(benchmark::State& state) {
    const QString path = writeFile(files(), QStringLiteral("large.cpp"), codeOfLines(8 * 1000 * 1000));
    for (auto _ : state)
        measure("8MB code", path, false, int(state.range(0)), -1, "p99 <= 16 ms");
}
BENCHMARK(BM_LargeCodeFile)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

static void BM_OneLineJson(benchmark::State& state) {
    const QString path = writeFile(files(), QStringLiteral("minified.json"), oneLineJson(7 * 1000 * 1000));
    for (auto _ : state)
        measure("7MB 1-line", path, true, int(state.range(0)), -1, "p99 <= 50 ms");
}
BENCHMARK(BM_OneLineJson)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Typing at the very start of an 8 MB file of one line (Ctrl+Home, then
// keys): no key may hold the window long.
static void BM_OneLineStart(benchmark::State& state) {
    // A minified file, and prose written without line breaks.
    const QString json = writeFile(files(), QStringLiteral("oneline.json"), oneLineJson(8 * 1000 * 1000));
    QString words = generated(true, 8 * 1000 * 1000);
    words.replace(u'\n', u' ');
    const QString prose = writeFile(files(), QStringLiteral("oneline.md"), words);
    for (auto _ : state) {
        measure("8MB 1-line start", json, false, int(state.range(0)), 0, "p99 <= 50 ms");
        measure("8MB 1-line prose start", prose, false, int(state.range(0)), 0, "p99 <= 50 ms");
    }
}
BENCHMARK(BM_OneLineStart)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The find bar of a file of the sizes the editor opens (an 8 MB code file,
// a 5 MB Markdown file, an 8 MB file of one line): the longest a key typed
// into its field holds the main thread, for a needle not in the file, one of
// thousands of matches and one found once; the longest stall until the count
// shows; Return (Find Next) going around the end from the caret at the end;
// and a key typed into the text while the bar marks thousands of matches.
static void BM_FindInLargeFile(benchmark::State& state) {
    static const char* const names[] = {"8MB code", "5MB markdown", "8MB 1-line"};
    const int kind = int(state.range(0));
    QTemporaryDir dir;
    QString text = kind == 0 ? codeOfLines(8 * 1000 * 1000)
                   : kind == 1 ? generatedMarkdown(5 * 1000 * 1000)
                               : oneLineJson(8 * 1000 * 1000);
    // Found once, at the start.
    const QString once = kind == 0 ? QStringLiteral("sensor 00000 ")
                         : kind == 1 ? QStringLiteral("section 0\n")
                                     : QStringLiteral("\"id\":0,");
    const QString path = writeFile(dir, kind == 2 ? "big.json" : kind == 1 ? "big.md" : "big.cpp", text);
    text.clear();
    EditorDocument document(path);
    document.setAutosaveEnabled([] { return false; });
    QWidget window;
    window.resize(1000, 800);
    EditorScreen screen(document, Opener::Function(), &window);
    screen.setGeometry(0, 0, 1000, 800);
    auto* editor = static_cast<CodeEditor*>(screen.editor());
    window.show();
    QApplication::setActiveWindow(&window);
    longestStallMs([&] { return !editor->styleLayer()->isPending(); });
    editor->showFind();
    QApplication::processEvents();
    auto* field = editor->findChild<QLineEdit*>();
    auto* count = editor->findChild<QLabel*>(QStringLiteral("FindCount"));
    auto keyInto = [](QWidget* to, Qt::Key key, const QString& character, Qt::KeyboardModifiers modifiers = {}) {
        QElapsedTimer t;
        t.start();
        QKeyEvent press(QEvent::KeyPress, key, modifiers, character);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, character);
        QApplication::sendEvent(to, &press);
        QApplication::sendEvent(to, &release);
        QApplication::processEvents(); // the repaint the key caused
        return t.nsecsElapsed() / 1e6;
    };
    auto counted = [&] { return !count->text().isEmpty(); };
    const std::pair<const char*, QString> needles[] = {
        {"absent", QStringLiteral("zqxw")}, {"thousands", QStringLiteral("e")}, {"once", once}};
    for (auto _ : state) {
        for (const auto& [label, needle] : needles) {
            field->clear();
            QApplication::processEvents();
            double longestKey = 0;
            for (const QChar c : needle)
                longestKey = std::max(longestKey, keyInto(field, c == u'\n' ? Qt::Key_Space : Qt::Key_A, QString(c)));
            field->setText(needle); // a pasted line break
            state.counters[std::string(label) + "_longest_key_ms"] = longestKey;
            state.counters[std::string(label) + "_stall_to_count_ms"] = longestStallMs(counted);
            state.counters[std::string(label) + "_matches"] = editor->matchCount();
        }
        // Find Next from just past the one match at the start, through the
        // whole text and around the end back to it.
        const qsizetype first = document.text().indexOf(once, 0, Qt::CaseInsensitive);
        const qsizetype shownFirst = editor->textView()->displayText()
                                         ? editor->textView()->displayText()->toDisplay(first)
                                         : first;
        QTextCursor past = editor->textView()->textCursor();
        past.setPosition(int(shownFirst + once.size()));
        editor->textView()->setTextCursor(past);
        state.counters["next_wrapping_ms"] = keyInto(field, Qt::Key_Return, QString(u'\r'));
        state.counters["next_wrapped"] = editor->textView()->textCursor().selectionStart() == shownFirst ? 1 : 0;
        // Not counted: with the bar closed Find Next looks by itself.
        editor->hideFind();
        editor->textView()->setTextCursor(past);
        QElapsedTimer seek;
        seek.start();
        editor->findNext();
        QApplication::processEvents();
        state.counters["next_uncounted_ms"] = seek.nsecsElapsed() / 1e6;
        state.counters["next_uncounted_stall_ms"] =
            longestStallMs([&] { return editor->textView()->textCursor().selectionStart() == shownFirst; });
        // Typing into the text with thousands of matches marked.
        editor->showFind();
        field->setText(QStringLiteral("e"));
        longestStallMs(counted);
        QTextCursor middle = editor->textView()->textCursor();
        middle.setPosition(editor->textView()->document()->characterCount() / 2);
        editor->textView()->setTextCursor(middle);
        editor->textView()->ensureCursorVisible();
        QApplication::processEvents();
        double longestTyped = 0;
        for (int i = 0; i < 20; ++i)
            longestTyped = std::max(longestTyped, keyInto(editor->textView(), Qt::Key_E, QStringLiteral("e")));
        state.counters["typed_longest_key_ms"] = longestTyped;
        state.counters["typed_stall_to_count_ms"] = longestStallMs(counted);
    }
    state.SetLabel(names[kind]);
}
BENCHMARK(BM_FindInLargeFile)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The workspace keeps its settings and session in a home of its own.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    QApplication app(argc, argv);
    // As the application readies documents loaded in the background.
    CodeEditor::prepareBackgroundLoads();
    return runSelectedBenchmarks(argc, argv);
}
