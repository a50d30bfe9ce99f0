/*
 * A recognised stored answer wins; otherwise hooks already present or an existing user mean
 * install, and only a new user is asked.
 */
#include "attention/HookConsent.h"

namespace kestro::HookConsent {

Decision decide(const QString& stored, bool alreadyInSettings, bool isNewUser) {
    if (stored == QLatin1String(kGranted))
        return Decision::install;
    if (stored == QLatin1String(kDeclined))
        return Decision::leave;
    if (alreadyInSettings || !isNewUser)
        return Decision::install;
    return Decision::ask;
}

} // namespace kestro::HookConsent
