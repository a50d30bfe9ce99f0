#include "browser/BrowserConsole.h"

#include <QJsonDocument>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace kestro {

namespace {

// Starts every message the handler object posts; the page's own console
// output never carries it unless the page imitates the handler, which it may
// do anyway by calling the handler itself.
const QString kMarker = QStringLiteral("\u0001kestroConsole\u0001");
const QString kResultMarker = QStringLiteral("\u0001kestroResult\u0001");

const char kHook[] = R"JS(
(function () {
  if (window.__kestroConsole === true) return;
  window.__kestroConsole = true;
  var marker = '\u0001kestroConsole\u0001';
  var channel = console.debug.bind(console);
  var stringify = JSON.stringify;
  try {
    Object.defineProperty(window, '__kestroPost', {
      value: Object.freeze(function (body) { channel('\u0001kestroResult\u0001' + stringify(body)); })
    });
  } catch (e) {}
  window.webkit = window.webkit || {};
  window.webkit.messageHandlers = window.webkit.messageHandlers || {};
  if (!window.webkit.messageHandlers.kestroConsole) {
    var handler = { postMessage: function (body) { channel(marker + JSON.stringify(body)); } };
    try {
      Object.defineProperty(window.webkit.messageHandlers, 'kestroConsole', { value: handler });
    } catch (e) {}
  }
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
  function post(level, values) {
    try {
      var text = Array.prototype.map.call(values, format).join(' ').slice(0, 4000);
      h.postMessage({ level: level, text: text });
    } catch (e) {}
  }
  ['log', 'info', 'warn', 'error', 'debug'].forEach(function (level) {
    var kept = console[level];
    console[level] = function () {
      post(level, arguments);
      return kept.apply(this, arguments);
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

} // namespace

BrowserConsole::BrowserConsole(QObject* parent)
    : QObject(parent), m_clock([] { return QDateTime::currentDateTime(); }) {}

QString BrowserConsole::hookScript() { return QString::fromUtf8(kHook); }

void BrowserConsole::attach(QWebEnginePage* page) {
    QWebEngineScript script;
    script.setName(QStringLiteral("kestroConsole"));
    script.setSourceCode(hookScript());
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    page->scripts().insert(script);
}

bool BrowserConsole::receiveConsoleMessage(const QString& message) {
    if (!message.startsWith(kMarker))
        return false;
    const QJsonDocument body = QJsonDocument::fromJson(message.mid(kMarker.size()).toUtf8());
    receive(body.toVariant());
    return true;
}

std::optional<QByteArray> BrowserConsole::scriptResult(const QString& message) {
    if (!message.startsWith(kResultMarker))
        return std::nullopt;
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
