/*
 * Gives a page a named message handler and recognizes what it posts among console output. The
 * script and bridgeMark each spell the mark, so they must change together.
 */
#include "browser/PageBridge.h"

namespace kestro::PageBridge {

namespace {

QString bridgeMark(const QString& name) { return QChar(1) + name + QChar(1); }

} // namespace

QString handlerScript(const QString& name) {
    // The name fills all three %1 places unescaped, as property, string and mark, so anything but
    // a plain identifier would break the script.
    return QStringLiteral(R"JS(
(function () {
  var channel = console.debug.bind(console);
  var stringify = JSON.stringify;
  window.webkit = window.webkit || {};
  window.webkit.messageHandlers = window.webkit.messageHandlers || {};
  if (window.webkit.messageHandlers.%1) return;
  var handler = { postMessage: function (body) { channel('\u0001%1\u0001' + stringify(body)); } };
  try {
    Object.defineProperty(window.webkit.messageHandlers, '%1', { value: handler });
  } catch (e) {}
})();
)JS")
        .arg(name);
}

std::optional<QString> posted(const QString& name, const QString& message) {
    const QString mark = bridgeMark(name);
    if (!message.startsWith(mark))
        return std::nullopt;
    return message.mid(mark.size());
}

} // namespace kestro::PageBridge
