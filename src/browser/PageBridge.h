#pragma once

#include <QString>

#include <optional>

namespace kestro::PageBridge {

// A way for a page's scripts to hand the application a value without a
// web channel: a named handler object under window.webkit.messageHandlers
// whose postMessage(body) writes the body, as JSON, to the page's console
// channel behind a mark of the handler's name. The page's console callback
// tells such a post from the page's own output by the mark.
//
// The script that provides the handler `name` (an identifier of ours, never
// outside input). Injected at document creation, before the page's own
// scripts, it keeps the console function it posts through even if the page
// later replaces it.
QString handlerScript(const QString& name);

// The JSON body of `message` when it was posted through handler `name`;
// none when it is any other console output.
std::optional<QString> posted(const QString& name, const QString& message);

} // namespace kestro::PageBridge
