#include "browser/WebKitTuning.h"

#include "platform/Log.h"

namespace kestro::WebKitTuning {

namespace {
KESTRO_LOGGING_CATEGORY(lcTuning, "WebKitTuning")

bool hasLoggedMissing = false;

// At most one message in the life of the process, whichever comes first.
void logOnce(const char* message) {
    if (hasLoggedMissing)
        return;
    hasLoggedMissing = true;
    qCInfo(lcTuning, "%s", message);
}
} // namespace

QStringList apply(QWebEngineSettings*) {
    logOnce("WKPreferences feature SPI unavailable; using WebKit defaults");
    return {};
}

} // namespace kestro::WebKitTuning
