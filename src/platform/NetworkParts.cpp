/*
 * Keeps the one pointer to the network module's parts, which get() fills on demand by loading the
 * module and loaded() reads without loading.
 */
#include "platform/NetworkParts.h"

#include "platform/Bundle.h"
#include "platform/PartsModule.h"

namespace kestro {

namespace {
NetworkParts* g_networkParts = nullptr;
} // namespace

NetworkParts* NetworkParts::loaded() { return g_networkParts; }

void NetworkParts::install(NetworkParts* parts) { g_networkParts = parts; }

NetworkParts& NetworkParts::get() {
    if (!g_networkParts)
        PartsModule::load(kNetworkPartsModule, "the network parts", [] { return g_networkParts != nullptr; });
    // Set by now: load() ends the process otherwise.
    return *g_networkParts;
}

} // namespace kestro
