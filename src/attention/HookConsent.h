#pragma once

#include <QString>

namespace kestro {

// Whether the attention hooks go into Claude Code's settings, from what the
// user answered before (the shared suite's "claudeHooks.consent"), whether
// the hooks are in the settings already and whether the user is new.
namespace HookConsent {

enum class Decision {
    install, // the hooks must be in the settings
    leave,   // change nothing
    ask,     // the user has to be asked first
};

inline constexpr char kConsentKey[] = "claudeHooks.consent";
inline constexpr char kGranted[] = "granted";
inline constexpr char kDeclined[] = "declined";

// `stored` is null when nothing is stored; a value other than "granted" or
// "declined" counts as nothing stored.
Decision decide(const QString& stored, bool alreadyInSettings, bool isNewUser);

} // namespace HookConsent
} // namespace kestro
