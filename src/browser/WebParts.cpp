/*
 * Holds the pointer to the web engine's parts: get() loads their module when none is set, and the
 * module sets it through install() as it loads.
 */
#include "browser/WebParts.h"

#include "platform/Bundle.h"
#include "platform/PartsModule.h"

#include <QObject>

namespace kestro {

namespace {
WebParts* g_parts = nullptr;
} // namespace

WebParts* WebParts::loaded() { return g_parts; }

void WebParts::install(WebParts* parts) { g_parts = parts; }

WebParts& WebParts::get() {
    if (!g_parts)
        PartsModule::load(kWebPartsModule, "the web engine's parts", [] { return g_parts != nullptr; });
    return *g_parts;
}

// Asks by class name, which needs no type of the engine here.
bool WebParts::isWebView(const QObject* object) { return object && object->inherits("QWebEngineView"); }

} // namespace kestro
