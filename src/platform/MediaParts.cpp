#include "platform/MediaParts.h"

#include "platform/Bundle.h"
#include "platform/PartsModule.h"

#include <atomic>

namespace kestro {

namespace {
// Read from any thread: the PDF previews open their files off the main one.
std::atomic<MediaParts*> g_parts = nullptr;
} // namespace

MediaParts* MediaParts::loaded() { return g_parts.load(); }

void MediaParts::install(MediaParts* parts) { g_parts.store(parts); }

MediaParts& MediaParts::get() {
    if (!g_parts.load())
        PartsModule::load(kMediaPartsModule, "the media parts", [] { return g_parts.load() != nullptr; });
    return *g_parts.load();
}

} // namespace kestro
