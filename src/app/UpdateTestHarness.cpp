#include "app/UpdateTestHarness.h"

#include "platform/Bundle.h"
#include "platform/Log.h"

namespace kestro::UpdateTestHarness {

bool isTestBuild() {
    const Bundle& bundle = Bundle::main();
    return !bundle.value(QStringLiteral("KestroUpdateTestLog")).toString().isEmpty()
        && bundle.identifier() != QLatin1String(KESTRO_BUNDLE_ID);
}

bool runIfTestBuild() {
    if (!isTestBuild())
        return false;
    // There is no update framework on this platform, so there is no update
    // cycle to test: the application starts as usual.
    qCInfo(lcApp) << "update test build, but no update framework: starting normally";
    return false;
}

} // namespace kestro::UpdateTestHarness
