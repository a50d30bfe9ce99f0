// The tools that act inside a tab's page: the outline, the element actions,
// the wait, the picture, the agent's own code and the console record.
#include "browser/BrowserConsole.h"
#include "browser/BrowserController.h"
#include "browser/BrowserTab.h"
#include "browser/PageCapture.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QImageWriter>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QWebEnginePage>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kestro {

namespace {

using namespace std::chrono_literals;

// T can't be deduced from the message, so each caller names the type the failure stands in for.
template <typename T>
Expected<T> pageFailure(const QString& message) {
    return Expected<T>::failure(message);
}

using Result = BrowserController::Result;

QString resourceText(const QString& name) {
    QFile file(QStringLiteral(":/browser/scripts/") + name + QStringLiteral(".js"));
    // A resource that can't be opened gives an empty string and no error, so toolScript would then
    // hand on the prelude alone.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Keeps the two outcomes apart: a script that didn't finish well becomes a failed Expected with
// the status's message, one that did becomes plain text output.
Result fromScript(const ScriptResult& result) {
    if (!result.ok())
        return pageFailure<ToolOutput>(result.message());
    return ToolOutput::text(result.text);
}

// The first `count` user-perceived characters of `text`, or all of it;
// `cut` tells which.
QString firstCharacters(const QString& text, int count, bool& cut) {
    cut = false;
    // A grapheme takes at least one UTF-16 unit, so text with no more units than `count` can't
    // hold more characters than that, and the boundary search is skipped.
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (finder.toNextBoundary() != -1) {
        // Each boundary ends one grapheme. With count 2 and "abc" the finder stops at 1, then 2;
        // the second is the limit, 2 is less than 3, so `cut` is set and "ab" comes back. When the
        // limit falls exactly on the end, nothing is lost and `cut` stays false.
        if (++seen == count) {
            cut = finder.position() < text.size();
            return text.left(finder.position());
        }
    }
    // Reached when the text has more units than `count` but fewer characters, as with many emoji
    // or combining marks: it is whole, and `cut` is still false.
    return text;
}

// Opens an async arrow function around the agent's code, so that a `return` or an `await` in it
// belongs to that function. The head's own `await` and the tail's final `return` in turn need an
// async function body around the whole script.
const char kEvaluationHead[] = "const __kestroValue = await (async () => {\n";
const char kEvaluationTail[] = R"JS(
})();
const __kestroSeen = new WeakSet();
const __kestroJSON = JSON.stringify(__kestroValue, function (key, value) {
  if (typeof Node === 'function' && value instanceof Node) {
    if (value.nodeType === 1)
      return '<' + value.tagName.toLowerCase() + (value.id ? '#' + value.id : '') + '> ' +
        String(value.outerHTML || '').slice(0, 200);
    return String(value.textContent).slice(0, 200);
  }
  if (typeof value === 'function') return '[function ' + (value.name || 'anonymous') + ']';
  if (typeof value === 'bigint') return value.toString();
  if (value instanceof Error) return value.stack || String(value);
  if (value !== null && typeof value === 'object') {
    if (__kestroSeen.has(value)) return '[circular]';
    __kestroSeen.add(value);
  }
  return value;
});
return __kestroJSON === undefined ? 'undefined' : __kestroJSON;)JS";

// Counted in user-perceived characters by firstCharacters. The notice that evaluate appends spells
// the same number out, so the two have to change together.
constexpr int kLongestEvaluation = 50000;

// How the agent's code is written, as the page's engine reads it.
struct CodeForm {
    // `unknown` is the default, so a CodeForm built without arguments already says that nothing
    // was settled; codeForm ends on exactly that.
    enum class Kind { expression, body, invalid, unknown };
    Kind kind = Kind::unknown;
    // For invalid code: the engine's syntax error.
    QString error;
};

// Compiles the code both ways in the page's isolated world without running
// it: an expression when it compiles as one, else a function body when it
// compiles as one, else invalid with the body form's syntax error. Unknown
// when the page could not tell (it went away, or it forbids compiling code
// from text).
QCoro::Task<CodeForm> codeForm(QPointer<QWebEnginePage> page, QString code) {
    // The async function constructor parses its text without calling it, and permits `await` as
    // the real wrapper does. Only a SyntaxError counts as a verdict on the code; any other
    // exception gives null, hence 'unknown'. The expression form goes first because code like
    // `f()` compiles both ways, and as a body it would return nothing.
    const QString probe = QStringLiteral(R"JS((function (code) {
  var Async = Object.getPrototypeOf(async function () {}).constructor;
  function compiles(body) {
    try { new Async(body); return ''; }
    catch (e) { return e instanceof SyntaxError ? String(e) : null; }
  }
  var expression = compiles('return (\n' + code + '\n);');
  if (expression === '') return 'expression';
  if (expression === null) return 'unknown';
  var body = compiles(code);
  if (body === '') return 'body';
  return body === null ? 'unknown' : 'invalid:' + body;
})(%1))JS");
    // JSON does the quoting: the code becomes the one string in an array, `["a"]`, and dropping
    // the first and last character leaves `"a"`, a literal that can stand in the probe whatever
    // quotes or line breaks the code has.
    const QString quoted = QString::fromUtf8(QJsonDocument(QJsonArray{code}).toJson(QJsonDocument::Compact));
    const std::optional<QVariant> answer =
        co_await runIsolated(page, probe.arg(quoted.mid(1, quoted.size() - 2)), std::chrono::seconds(10));
    // No answer becomes an empty string, which matches none of the cases below and so ends as
    // unknown.
    const QString kind = answer ? answer->toString() : QString();
    if (kind == QStringLiteral("expression"))
        co_return CodeForm{CodeForm::Kind::expression, {}};
    if (kind == QStringLiteral("body"))
        co_return CodeForm{CodeForm::Kind::body, {}};
    // The prefix is eight characters long, so mid(8) leaves just the engine's own error text.
    if (kind.startsWith(QStringLiteral("invalid:")))
        co_return CodeForm{CodeForm::Kind::invalid, kind.mid(8)};
    co_return CodeForm{};
}

// The encoder's caps in pixels, and the least room a page can be drawn in.
constexpr QSize kLargestPicture(1280, 7800);
constexpr int kSmallestSide = 10;

} // namespace

QString BrowserController::toolScript(const QString& name) {
    // The prelude is read once per process and kept, while the named script is read again at each
    // call. The prelude has to come first, so that the script can use what it defines.
    static const QString prelude = resourceText(QStringLiteral("prelude"));
    return prelude + u'\n' + resourceText(name);
}

QString BrowserController::evaluation(const QString& code, bool asExpression) {
    // The line breaks inside the parentheses matter: without the last one, code ending in a `//`
    // comment would swallow the closing `);`. codeForm tests the same wrapping, so a change here
    // has to be made there too.
    const QString body = asExpression ? QStringLiteral("return (\n") + code + QStringLiteral("\n);") : code;
    return QString::fromUtf8(kEvaluationHead) + body + QString::fromUtf8(kEvaluationTail);
}

QCoro::Task<Result> BrowserController::snapshot(ToolArguments arguments) {
    const auto picked = target(arguments);
    if (!picked)
        co_return pageFailure<ToolOutput>(picked.error());
    const double asked = arguments.finiteNumber(QStringLiteral("maxChars")).value_or(16000);
    // The value is clamped while still a double, so the conversion to int can't overflow: 1e12
    // becomes 200000 and -5 becomes 1000.
    const int maxChars = static_cast<int>(std::trunc(std::clamp(asked, 1000.0, 200000.0)));
    const QJsonObject extra{{QStringLiteral("maxChars"), maxChars}};
    const QString script = toolScript(QStringLiteral("snapshot"));
    const ScriptResult result = co_await call(script, *picked, arguments, extra, true);
    if (!result.ok())
        co_return pageFailure<ToolOutput>(result.message());
    co_return ToolOutput::text(QStringLiteral("Tab ") + shortID(**picked) + u'\n' + result.text);
}

// The shared path of click, type and press: run the named script, give the page a moment to react,
// then report the script's text, and the new address if there is one. `extra` carries the values
// the caller has already checked or filled with defaults.
QCoro::Task<Result> BrowserController::act(QString script, ToolArguments arguments, QJsonObject extra) {
    const auto picked = target(arguments);
    if (!picked)
        co_return pageFailure<ToolOutput>(picked.error());
    // This copy of the pointer keeps the tab alive over the suspensions below, even if the browser
    // closes it meanwhile.
    const std::shared_ptr<BrowserTab> tab = *picked;
    // Taken before the script runs, since the script itself may navigate. The comparison at the
    // end covers the whole URL, so a jump to another fragment of the same page is reported too.
    const QUrl before = tab->webView()->url();
    const ScriptResult result = co_await call(toolScript(script), tab, arguments, extra, true);
    if (!result.ok())
        co_return pageFailure<ToolOutput>(result.message());
    // A navigation that the action sets off need not have begun when the script returns. Without
    // the pause, waitForLoad could look too early and find an idle page.
    co_await QCoro::sleepFor(250ms);
    co_await waitForLoad(tab, 10, false);
    QString text = result.text;
    if (tab->webView()->url() != before)
        text += QStringLiteral("\nNow at ") + summary(*tab);
    co_return ToolOutput::text(text);
}

QCoro::Task<Result> BrowserController::click(ToolArguments arguments) {
    const bool twice = arguments.boolean(QStringLiteral("double")).value_or(false);
    const QJsonObject extra{{QStringLiteral("double"), twice}};
    co_return co_await act(QStringLiteral("click"), arguments, extra);
}

QCoro::Task<Result> BrowserController::type(ToolArguments arguments) {
    const auto text = arguments.string(QStringLiteral("text"));
    // Checked before a tab is looked up, so a call without text fails with this message whatever
    // tab it names.
    if (!text)
        co_return pageFailure<ToolOutput>(QStringLiteral("Pass the text to type."));
    // `clear` defaults to true, so typing replaces what the field holds unless the caller asks
    // otherwise; `submit` has to be asked for.
    const QJsonObject extra{{QStringLiteral("text"), *text},
                            {QStringLiteral("submit"), arguments.boolean(QStringLiteral("submit")).value_or(false)},
                            {QStringLiteral("clear"), arguments.boolean(QStringLiteral("clear")).value_or(true)}};
    co_return co_await act(QStringLiteral("type"), arguments, extra);
}

QCoro::Task<Result> BrowserController::press(ToolArguments arguments) {
    const auto key = arguments.string(QStringLiteral("key"));
    if (!key)
        co_return pageFailure<ToolOutput>(QStringLiteral("Pass a key, like Enter, Escape, ArrowDown or Shift+Tab."));
    const QJsonObject extra{{QStringLiteral("key"), *key}};
    co_return co_await act(QStringLiteral("press"), arguments, extra);
}

// Doesn't go through act: there is no pause, no wait for a load and no note of a new address, just
// the script's own answer. An offset left out counts as 0.
QCoro::Task<Result> BrowserController::scroll(ToolArguments arguments) {
    const auto picked = target(arguments);
    if (!picked)
        co_return pageFailure<ToolOutput>(picked.error());
    const QJsonObject extra{{QStringLiteral("dx"), arguments.finiteNumber(QStringLiteral("dx")).value_or(0)},
                            {QStringLiteral("dy"), arguments.finiteNumber(QStringLiteral("dy")).value_or(0)}};
    const QString script = toolScript(QStringLiteral("scroll"));
    co_return fromScript(co_await call(script, *picked, arguments, extra, true));
}

// Draws the image at its size in points, shrunk to fit kLargestPicture, and encodes it. The
// image's own pixel count doesn't set the size: 1600 by 1200 pixels that stand for 800 by 600
// points come out as 800 by 600. Gives nothing for an unusable size, a canvas that can't be
// allocated or a failed write.
std::optional<QByteArray> BrowserController::png(const QImage& image, QSizeF points) {
    const double width = points.width();
    const double height = points.height();
    // Not greater than zero also catches a size that is not a number.
    if (!(width > 0) || !(height > 0) || std::isinf(width) || std::isinf(height))
        return std::nullopt;
    // One factor for both sides keeps the proportions, and the 1.0 keeps small pages from being
    // enlarged. A page of 1280 by 15600 points gives min(1, 1, 0.5), so it is drawn at 640 by
    // 7800.
    const double scale = std::min({1.0, kLargestPicture.width() / width, kLargestPicture.height() / height});
    // A very long or flat page could round a side down to zero, which makes a null image: 10000 by
    // 5 scales by 0.128, and 5 becomes 0.64, hence the floor of one pixel.
    const int pixelWidth = std::max(1, static_cast<int>(width * scale));
    const int pixelHeight = std::max(1, static_cast<int>(height * scale));
    // Opaque once filled: three bytes a pixel to encode, not four.
    QImage canvas(pixelWidth, pixelHeight, QImage::Format_RGB32);
    if (canvas.isNull())
        return std::nullopt;
    // A new QImage holds uninitialized memory, and transparent parts of the page would let it show
    // through.
    canvas.fill(Qt::white);
    {
        // The braces end the painter before the canvas is read for encoding.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The target is in the canvas's own pixels, whatever the image's
        // device pixel ratio.
        QImage source = image;
        // Set on a copy that shares its pixels until one side changes, so the caller's image keeps
        // its ratio.
        source.setDevicePixelRatio(1);
        painter.drawImage(QRect(0, 0, pixelWidth, pixelHeight), source);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // The fastest deflate level (Qt maps quality 80 to level 1): a page
    // encodes in about half the time, at much the same size.
    writer.setQuality(80);
    if (!writer.write(canvas))
        return std::nullopt;
    return bytes;
}

QCoro::Task<Result> BrowserController::screenshot(ToolArguments arguments) {
    const auto picked = target(arguments);
    if (!picked)
        co_return pageFailure<ToolOutput>(picked.error());
    const std::shared_ptr<BrowserTab> tab = *picked;
    // A page whose renderer ended draws nothing until it is loaded again.
    if (tab->rendererEnded() && !tab->isLoading())
        co_return pageFailure<ToolOutput>(ScriptResult{ScriptResult::Status::rendererEnded, {}}.message());
    // Nor does one that a script holds.
    const bool answering = co_await answers(tab);
    if (!answering)
        co_return pageFailure<ToolOutput>(ScriptResult{ScriptResult::Status::notResponding, {}}.message());
    const QString failed = QStringLiteral("Couldn\u2019t take a screenshot");
    if (!m_capture)
        co_return pageFailure<ToolOutput>(failed);
    // The capture may outlive a controller that goes while it draws.
    const std::shared_ptr<PageCapture> capture = m_capture;
    // Either side being too small is enough to refuse, and this is settled before any drawing is
    // asked for.
    const QSize area = capture->area(*tab);
    if (area.width() < kSmallestSide || area.height() < kSmallestSide)
        co_return pageFailure<ToolOutput>(QStringLiteral("The tab has no room on screen to draw."));
    const bool whole = arguments.boolean(QStringLiteral("fullPage")).value_or(false);
    // Each co_await in a statement of its own: GCC miscompiles one inside a
    // conditional expression.
    Expected<PageCapture::Picture> picture = Expected<PageCapture::Picture>::failure(failed);
    if (whole)
        picture = co_await capture->wholePage(tab, kLargestPicture);
    else
        picture = co_await capture->visible(tab);
    if (!picture)
        co_return pageFailure<ToolOutput>(picture.error());
    const std::optional<QByteArray> bytes = png(picture->image, picture->points);
    if (!bytes)
        co_return pageFailure<ToolOutput>(whole ? QStringLiteral("Couldn\u2019t render the page") : failed);
    const Result described = after(QStringLiteral("Screenshot of "), tab);
    if (!described)
        co_return described;
    ToolOutput output = *described;
    // The picture goes in front of the text that `after` produced, as base64 in an image item.
    output.content.prepend(QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                                       {QStringLiteral("data"), QString::fromLatin1(bytes->toBase64())},
                                       {QStringLiteral("mimeType"), QStringLiteral("image/png")}});
    co_return output;
}

QCoro::Task<Result> BrowserController::wait(ToolArguments arguments) {
    const auto picked = target(arguments);
    if (!picked)
        co_return pageFailure<ToolOutput>(picked.error());
    const std::shared_ptr<BrowserTab> tab = *picked;
    // The limits hold whatever the caller passes: 0 becomes 0.1 seconds and 600 becomes 30.
    const double timeout = std::clamp(arguments.finiteNumber(QStringLiteral("timeout")).value_or(10), 0.1, 30.0);
    const QString whole = QString::number(static_cast<long long>(timeout));
    const auto text = arguments.string(QStringLiteral("text"));
    const auto selector = arguments.string(QStringLiteral("selector"));
    const bool gone = arguments.boolean(QStringLiteral("gone")).value_or(false);
    const SteadyClock clock = m_steadyClock;
    const auto start = clock();
    const auto elapsed = [&] { return std::chrono::duration<double>(clock() - start).count(); };

    // With neither text nor selector the wait is for the page's load. Running out of time is then
    // an ordinary answer, "Still loading", and not an error.
    if (!text && !selector) {
        co_await waitForLoad(tab, timeout, true);
        if (tab->isLoading())
            co_return ToolOutput::text(QStringLiteral("Still loading after ") + whole + QStringLiteral("s: ")
                                       + summary(*tab));
        co_return ToolOutput::text(QStringLiteral("Loaded ") + summary(*tab));
    }

    QStringList parts;
    if (text)
        parts << QStringLiteral("text \"") + *text + u'"';
    if (selector)
        parts << QStringLiteral("selector ") + *selector;
    const QString description = parts.join(QStringLiteral(" and "));
    // An absent text is sent as an explicit null, so the script can tell it from an empty one.
    const QJsonObject extra{{QStringLiteral("text"), text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null)},
                            {QStringLiteral("gone"), gone}};
    const QString script = toolScript(QStringLiteral("wait"));
    const QString closed = QStringLiteral("That tab is gone.");
    while (elapsed() < timeout) {
        // Asked again on each round because the tab can be closed during the script call or the
        // sleep; the pointer held here keeps the object alive but not its place in the browser.
        if (!holds(*tab))
            co_return pageFailure<ToolOutput>(closed);
        // A poll that hangs ends with the wait.
        const auto deadline = std::chrono::milliseconds(static_cast<qint64>(timeout * 1000));
        const ScriptResult result = co_await call(script, tab, arguments, extra, true, deadline);
        // A page a script holds shows nothing new however long it is watched.
        if (result.status == ScriptResult::Status::notResponding)
            co_return pageFailure<ToolOutput>(result.message());
        // Any other outcome, a failed call included, only leads to another round: a page in the
        // middle of a navigation may fail one poll and pass the next.
        if (result.ok() && result.text == QStringLiteral("true"))
            co_return ToolOutput::text((gone ? QStringLiteral("Gone ") : QStringLiteral("Found ")) + description
                                       + QStringLiteral(" after ") + QString::asprintf("%.1f", elapsed())
                                       + u's');
        co_await QCoro::sleepFor(200ms);
    }
    // The loop can also end by time just after the tab was closed, and a timeout message would
    // then describe a page that is no longer there.
    if (!holds(*tab))
        co_return pageFailure<ToolOutput>(closed);
    co_return ToolOutput::error(QStringLiteral("Timed out after ") + whole + QStringLiteral("s waiting for ")
                                + description + QStringLiteral(" to ")
                                + (gone ? QStringLiteral("go away") : QStringLiteral("appear")) + QStringLiteral(" on ")
                                + summary(*tab));
}

QCoro::Task<Result> BrowserController::evaluate(ToolArguments arguments) {
    const auto code = arguments.string(QStringLiteral("expression"));
    if (!code)
        co_return pageFailure<ToolOutput>(QStringLiteral("Pass an expression (or a function body that returns something)."));
    const auto picked = target(arguments);
    if (!picked)
        co_return pageFailure<ToolOutput>(picked.error());
    // Whether the code is an expression or a function body is settled
    // apart from the page, so that code which is no expression never runs
    // there as one: the page's error listeners and console see nothing.
    // A page that a script holds answers no compiling either.
    const bool answering = co_await answers(*picked);
    if (!answering)
        co_return pageFailure<ToolOutput>(ScriptResult{ScriptResult::Status::notResponding, {}}.message());
    const CodeForm form = co_await codeForm((*picked)->webView(), *code);
    if (form.kind == CodeForm::Kind::invalid)
        co_return pageFailure<ToolOutput>(QStringLiteral("Page script error: ") + form.error);
    // An unknown form is tried as an expression first; only a settled body skips that.
    ScriptResult result = co_await call(evaluation(*code, form.kind != CodeForm::Kind::body), *picked, arguments);
    // Where the form could not be settled beforehand, only code that does
    // not compile as an expression runs again as a function body: code that
    // ran and threw must not run twice.
    if (form.kind == CodeForm::Kind::unknown && result.status == ScriptResult::Status::notCompiled)
        result = co_await call(evaluation(*code, false), *picked, arguments);
    if (!result.ok())
        co_return pageFailure<ToolOutput>(result.message());
    bool cut = false;
    // The text can be cut here or have arrived already cut, and both get the same notice.
    QString text = firstCharacters(result.text, kLongestEvaluation, cut);
    if (cut || result.cut)
        text += QStringLiteral("\u2026 (cut at 50000 characters)");
    co_return ToolOutput::text(text);
}

QCoro::Task<Result> BrowserController::console(ToolArguments arguments) {
    const auto picked = target(arguments);
    if (!picked)
        co_return pageFailure<ToolOutput>(picked.error());
    BrowserTab& tab = **picked;
    BrowserConsole* record = tab.console();
    std::optional<QString> level = arguments.string(QStringLiteral("level"));
    // Levels are compared in lower case, and "warning" is taken as the record's own "warn", so
    // "Warning" finds the same entries.
    if (level)
        level = level->toLower();
    const double limit = std::clamp(arguments.finiteNumber(QStringLiteral("limit")).value_or(50), 1.0, 300.0);
    const int shown = static_cast<int>(limit);

    QList<BrowserConsole::Entry> selection;
    for (const BrowserConsole::Entry& entry : record->entries()) {
        if (!level || entry.level == (*level == QStringLiteral("warning") ? QStringLiteral("warn") : *level))
            selection << entry;
    }
    // Clearing comes after the selection, which holds copies, so the messages asked for are still
    // returned. It empties the whole record, including entries of other levels and those beyond
    // the limit.
    if (arguments.boolean(QStringLiteral("clear")) == true)
        record->clear();
    if (selection.isEmpty())
        co_return ToolOutput::text(QStringLiteral("No console messages")
                                   + (level ? QStringLiteral(" at level ") + *level : QString())
                                   + QStringLiteral(" in ") + summary(tab) + u'.');
    QStringList lines;
    if (selection.size() > shown)
        lines << u'(' + QString::number(selection.size() - shown) + QStringLiteral(" earlier messages not shown)");
    // Shows the newest entries, oldest of them first. With 120 matches and a limit of 50 the first
    // line says 70 are not shown, and the loop runs from index 70 to 119.
    for (qsizetype i = std::max<qsizetype>(0, selection.size() - shown); i < selection.size(); ++i) {
        const auto& entry = selection[i];
        lines << u'[' + entry.date.toLocalTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("] ")
                     + entry.level + QStringLiteral(": ") + entry.text;
    }
    co_return ToolOutput::text(lines.join(u'\n'));
}

} // namespace kestro
