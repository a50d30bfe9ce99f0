#include "browser/BrowserConsole.h"

#include "browser/PageBridge.h"

#include <QJsonDocument>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace kestro {

namespace {

// The handler the hook posts through; the page's own console output never
// carries its mark unless the page imitates the handler, which it may do
// anyway by calling the handler itself.
const QString kConsoleHandler = QStringLiteral("kestroConsole");
const QString kResultMarker = QStringLiteral("\u0001kestroResult\u0001");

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
  function post(level, values) {
    try {
      h.postMessage({ level: level, text: message(values) });
    } catch (e) {}
  }
  ['log', 'info', 'warn', 'error', 'debug'].forEach(function (level) {
    var kept = console[level];
    console[level] = function () {
      var text = message(arguments);
      try {
        h.postMessage({ level: level, text: text });
      } catch (e) {}
      // The page's console gets the same cut text, not the values.
      return kept.call(this, text);
    };
  });
  window.addEventListener('error', function (event) {
    var t = event.target;
    if (t && t !== window && t.tagName) {
      post('error', ['Failed to load ' + t.tagName.toLowerCase() + ' ' + (t.src || t.href || '')]);
      return;
    }
    var e = event.error;
    var text = 'Uncaught ' + (e && e.stack ? e.name + ': ' + e.message + '\n' + e.stack : event.message);
    if (event.filename) text += ' (' + event.filename + ':' + event.lineno + ':' + event.colno + ')';
    post('error', [text]);
  }, true);
  window.addEventListener('unhandledrejection', function (event) {
    post('error', ['Unhandled promise rejection: ' + format(event.reason)]);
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
  function text(v) {
    if (typeof v === 'string') return cutText(v, 0, LONGEST);
    try { return cutText(String(v), 0, LONGEST); } catch (e) { return ''; }
  }
  ['log', 'info', 'warn', 'error', 'debug'].forEach(function (level) {
    var kept = console[level];
    console[level] = function () {
      var values;
      try { values = cutText(join(map(arguments, text), ' '), 0, LONGEST); } catch (e) { values = ''; }
      return kept.call(this, values);
    };
  });
})();
)JS";

} // namespace

BrowserConsole::BrowserConsole(QObject* parent)
    : QObject(parent), m_clock([] { return QDateTime::currentDateTime(); }) {}

QString BrowserConsole::hookScript() {
    // The handler first, so that the hook finds it in place.
    return PageBridge::handlerScript(kConsoleHandler)
        + QString::fromUtf8(kHook).replace(QStringLiteral("%LONGEST_RESULT%"), QString::number(kLongestResult));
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
    frames.setSourceCode(QString::fromUtf8(kFrameCut).replace(QStringLiteral("%LONGEST_MESSAGE%"),
                                                              QString::number(kLongestMessage)));
    frames.setInjectionPoint(QWebEngineScript::DocumentCreation);
    frames.setWorldId(QWebEngineScript::MainWorld);
    frames.setRunsOnSubFrames(true);
    page->scripts().insert(frames);
}

bool BrowserConsole::receiveConsoleMessage(const QString& message) {
    const std::optional<QString> posted = PageBridge::posted(kConsoleHandler, message);
    if (!posted)
        return false;
    // The hook posts no more than its cut text, escaped: a longer post is
    // not the hook's.
    if (posted->size() > 6 * kLongestText + 1024)
        return true;
    const QJsonDocument body = QJsonDocument::fromJson(posted->toUtf8());
    receive(body.toVariant());
    return true;
}

std::optional<QByteArray> BrowserConsole::scriptResult(const QString& message) {
    if (!message.startsWith(kResultMarker))
        return std::nullopt;
    // Longer than a cut outcome, escaped, can be: not one of ours.
    if (message.size() > kResultMarker.size() + 6 * qsizetype(kLongestResult) + 1024)
        return QByteArray();
    return message.mid(kResultMarker.size()).toUtf8();
}

void BrowserConsole::receive(const QVariant& body) {
    if (body.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap map = body.toMap();
    const QVariant text = map.value(QStringLiteral("text"));
    if (text.typeId() != QMetaType::QString)
        return;
    const QVariant level = map.value(QStringLiteral("level"));
    append(level.typeId() == QMetaType::QString ? level.toString() : QStringLiteral("log"), text.toString());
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
