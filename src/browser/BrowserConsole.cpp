#include "browser/BrowserConsole.h"

#include "browser/PageBridge.h"

#include <QJsonDocument>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <utility>

namespace kestro {

namespace {

// The handler the hook posts through; the page's own console output never
// carries its mark unless the page imitates the handler, which it may do
// anyway by calling the handler itself.
const QString kConsoleHandler = QStringLiteral("kestroConsole");
const QString kResultMarker = QStringLiteral("\u0001kestroResult\u0001");

// Puts in place of each function of a console that prints one that hands
// the engine `cut(values)` (one text) in place of the values, so that what
// leaves the page for one message is no longer than the cut makes it. What
// a function takes besides what it prints stays: an assertion's outcome,
// the label of a counter or timer (cut like the rest). A context made from
// the console is cut the same way. `then(name, text)`, when given, learns
// each text handed on.
const char kCutConsole[] = R"JS(
  function cutConsole(target, cut, then) {
    var LABELLED = {count: 1, countReset: 1, time: 1, timeEnd: 1, timeLog: 1};
    var slice = Function.prototype.call.bind(Array.prototype.slice);
    function label(v) {
      if (v === undefined) return v;
      try { return cut([String(v)]); } catch (e) { return ''; }
    }
    Object.getOwnPropertyNames(target).forEach(function (name) {
      var kept = target[name];
      if (typeof kept !== 'function') return;
      var wrapped;
      if (name === 'assert') {
        wrapped = function (condition) {
          if (condition) return kept.call(this, true);
          if (arguments.length < 2) return kept.call(this, false);
          var text = cut(slice(arguments, 1));
          if (then) then(name, text);
          return kept.call(this, false, text);
        };
      } else if (name === 'context') {
        wrapped = function () {
          var made = arguments.length ? kept.call(this, label(arguments[0])) : kept.call(this);
          try { if (made && typeof made === 'object') cutConsole(made, cut); } catch (e) {}
          return made;
        };
      } else if (LABELLED[name] === 1) {
        wrapped = function (tag) {
          if (arguments.length < 2) return arguments.length ? kept.call(this, label(tag)) : kept.call(this);
          return kept.call(this, label(tag), cut(slice(arguments, 1)));
        };
      } else {
        wrapped = function () {
          var text = arguments.length ? cut(arguments) : '';
          if (then) then(name, text);
          return arguments.length ? kept.call(this, text) : kept.call(this);
        };
      }
      try { target[name] = wrapped; } catch (e) {}
    });
  }
)JS";

const char kHook[] = R"JS(
(function () {
  if (window.__kestroConsole === true) return;
  window.__kestroConsole = true;
  var channel = console.debug.bind(console);
  var stringify = JSON.stringify;
  var cutText = Function.prototype.call.bind(String.prototype.slice);
  // A page script's outcome leaves the page no longer than this, whatever
  // the page did to the functions the script calls.
  var LONGEST_RESULT = %LONGEST_RESULT%;
  try {
    Object.defineProperty(window, '__kestroPost', {
      value: Object.freeze(function (body) {
        var sent = {id: String(body.id)};
        ['ok', 'gone', 'unsendable', 'cut'].forEach(function (k) { if (body[k] === true) sent[k] = true; });
        ['value', 'error'].forEach(function (k) {
          if (typeof body[k] !== 'string') return;
          sent[k] = body[k].length > LONGEST_RESULT ? cutText(body[k], 0, LONGEST_RESULT) : body[k];
          if (body[k].length > LONGEST_RESULT) sent.cut = true;
        });
        channel('\u0001kestroResult\u0001' + stringify(sent));
      })
    });
  } catch (e) {}
  var h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kestroConsole;
%CUT_CONSOLE%
  // The page's console gets the cut text, not the values; the five levels
  // are recorded as well.
  var recorded = {log: true, info: true, warn: true, error: true, debug: true};
  cutConsole(console, message, function (name, text) {
    if (recorded[name] !== true || !h) return;
    try {
      h.postMessage({ level: name, text: text });
    } catch (e) {}
  });
  if (!h) return;
  function format(v) {
    if (typeof v === 'string') return v;
    if (v instanceof Error) return v.stack ? v.name + ': ' + v.message + '\n' + v.stack : String(v);
    try {
      var s = JSON.stringify(v);
      return s === undefined ? String(v) : s;
    } catch (e) {
      return String(v);
    }
  }
  // The message as recorded: at most 4000 units, so that no more than that
  // ever leaves the page for one message.
  function message(values) {
    try {
      return Array.prototype.map.call(values, format).join(' ').slice(0, 4000);
    } catch (e) {
      return '';
    }
  }
  // `then` tells the application what the engine reports next about it.
  function post(level, values, then) {
    try {
      var body = { level: level, text: message(values) };
      if (then) body.then = then;
      h.postMessage(body);
    } catch (e) {}
  }
  window.addEventListener('error', function (event) {
    var t = event.target;
    if (t && t !== window && t.tagName) {
      post('error', ['Failed to load ' + t.tagName.toLowerCase() + ' ' + (t.src || t.href || '')]);
      return;
    }
    var e = event.error;
    var text = 'Uncaught ' + (e && e.stack ? e.name + ': ' + e.message + '\n' + e.stack : event.message);
    if (event.filename) text += ' (' + event.filename + ':' + event.lineno + ':' + event.colno + ')';
    // The engine hides what it may not show the page; its report of the
    // error, which comes next, has the message.
    var hidden = event.isTrusted && !e && event.message === 'Script error.' && !event.filename;
    post('error', [text], hidden ? 'uncaught' : '');
  }, true);
  window.addEventListener('unhandledrejection', function (event) {
    post('error', ['Unhandled promise rejection: ' + format(event.reason)], 'echo');
  });
})();
)JS";

// Every frame below the main one hands its console a cut text in place of
// the values, so that no frame's output crosses to the application whole:
// the tab looks at no more than this of a message anyway.
const char kFrameCut[] = R"JS(
(function () {
  if (window.top === window) return;
  var cutText = Function.prototype.call.bind(String.prototype.slice);
  var join = Function.prototype.call.bind(Array.prototype.join);
  var map = Function.prototype.call.bind(Array.prototype.map);
  var LONGEST = %LONGEST_MESSAGE%;
%CUT_CONSOLE%
  function text(v) {
    if (typeof v === 'string') return cutText(v, 0, LONGEST);
    try { return cutText(String(v), 0, LONGEST); } catch (e) { return ''; }
  }
  cutConsole(console, function (values) {
    try { return cutText(join(map(values, text), ' '), 0, LONGEST); } catch (e) { return ''; }
  });
})();
)JS";

} // namespace

BrowserConsole::BrowserConsole(QObject* parent)
    : QObject(parent), m_clock([] { return QDateTime::currentDateTime(); }) {}

QString BrowserConsole::hookScript() {
    // The handler first, so that the hook finds it in place.
    return PageBridge::handlerScript(kConsoleHandler)
        + QString::fromUtf8(kHook)
              .replace(QStringLiteral("%LONGEST_RESULT%"), QString::number(kLongestResult))
              .replace(QStringLiteral("%CUT_CONSOLE%"), QString::fromUtf8(kCutConsole));
}

void BrowserConsole::attach(QWebEnginePage* page) {
    QWebEngineScript script;
    script.setName(QStringLiteral("kestroConsole"));
    script.setSourceCode(hookScript());
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    page->scripts().insert(script);

    QWebEngineScript frames;
    frames.setName(QStringLiteral("kestroFrameConsole"));
    frames.setSourceCode(QString::fromUtf8(kFrameCut)
                             .replace(QStringLiteral("%LONGEST_MESSAGE%"), QString::number(kLongestMessage))
                             .replace(QStringLiteral("%CUT_CONSOLE%"), QString::fromUtf8(kCutConsole)));
    frames.setInjectionPoint(QWebEngineScript::DocumentCreation);
    frames.setWorldId(QWebEngineScript::MainWorld);
    frames.setRunsOnSubFrames(true);
    page->scripts().insert(frames);
}

bool BrowserConsole::receiveConsoleMessage(const QString& message, bool error, bool mainDocument) {
    // The engine's report follows the hook's post at once, or not at all.
    const Awaiting awaiting = std::exchange(m_awaiting, Awaiting::nothing);
    if (const std::optional<QString> posted = PageBridge::posted(kConsoleHandler, message)) {
        // The hook posts no more than its cut text, escaped: a longer post
        // is not the hook's.
        if (posted->size() > 6 * kLongestText + 1024)
            return true;
        const QVariant body = QJsonDocument::fromJson(posted->toUtf8()).toVariant();
        const bool recorded = receive(body);
        const QString then = body.toMap().value(QStringLiteral("then")).toString();
        if (recorded && then == QStringLiteral("uncaught"))
            m_awaiting = Awaiting::uncaught;
        else if (recorded && then == QStringLiteral("echo"))
            m_awaiting = Awaiting::echo;
        return true;
    }
    if (!error)
        return false;
    static const QString rejection = QStringLiteral("Uncaught (in promise) ");
    if (message.startsWith(rejection)) {
        if (awaiting != Awaiting::echo && mainDocument)
            append(QStringLiteral("error"),
                   (QStringLiteral("Unhandled promise rejection: ") + message.mid(rejection.size())).left(kLongestText));
    } else if (message.startsWith(QStringLiteral("Uncaught ")) && awaiting == Awaiting::uncaught
               && !m_entries.isEmpty()) {
        m_entries.last().text = message.left(kLongestText);
        Q_EMIT entriesChanged();
    }
    return false;
}

std::optional<QByteArray> BrowserConsole::scriptResult(const QString& message) {
    if (!message.startsWith(kResultMarker))
        return std::nullopt;
    // Longer than a cut outcome, escaped, can be: not one of ours.
    if (message.size() > kResultMarker.size() + 6 * qsizetype(kLongestResult) + 1024)
        return QByteArray();
    return message.mid(kResultMarker.size()).toUtf8();
}

bool BrowserConsole::receive(const QVariant& body) {
    if (body.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap map = body.toMap();
    const QVariant text = map.value(QStringLiteral("text"));
    if (text.typeId() != QMetaType::QString)
        return false;
    const QVariant level = map.value(QStringLiteral("level"));
    append(level.typeId() == QMetaType::QString ? level.toString() : QStringLiteral("log"), text.toString());
    return true;
}

void BrowserConsole::append(const QString& level, const QString& text) {
    m_entries.append(Entry{level, text, m_clock()});
    if (m_entries.size() > kLimit)
        m_entries.remove(0, m_entries.size() - kLimit);
    Q_EMIT entriesChanged();
}

void BrowserConsole::clear() {
    if (m_entries.isEmpty())
        return;
    m_entries.clear();
    Q_EMIT entriesChanged();
}

} // namespace kestro
