#pragma once

#include <QString>

#include <optional>

namespace kestro::LinkToken {

// The proof that a link was made by Kestro itself (the widget, a new
// project, the host handing a link on) rather than by another program: a
// random per-user secret in a 0600 file of a 0700 folder in the runtime
// folder ($XDG_RUNTIME_DIR/kestro/links, or <support>/run/links). Whichever
// instance needs it first makes it, with an exclusive create, so that every
// process reads the same one. Carried by the bus method OpenTrusted(as, s)
// and by KESTRO_LINK_TOKEN in the environment of a process we start.
inline constexpr char kVariable[] = "KESTRO_LINK_TOKEN";

// The token, made when there is none; none when it can be neither read nor
// made (a file of someone else's, of the wrong mode or form).
std::optional<QString> value();

// Whether `candidate` is the token (compared in constant time).
bool matches(const QString& candidate);

// KESTRO_LINK_TOKEN as this process was started with it, taken out of the
// environment on the first call so that shells and programs started from
// here never see it. Call it before any is started.
QString takeFromEnvironment();

} // namespace kestro::LinkToken
