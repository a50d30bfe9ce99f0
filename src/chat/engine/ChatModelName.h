#pragma once

#include <QString>

// The name shown for a model the agent gives no display name for. Part of
// ChatProtocol, kept apart from the decoder so that the values it decodes
// (the model choices among them) can use it.
namespace kestro::ChatProtocol {

// "claude-opus-4-1-20250805" to "Opus 4.1": without the "claude" prefix and
// any "[...]" suffix, the family capitalised and the short numbers after it
// joined with dots; the identifier itself when nothing is left.
QString displayName(const QString& model);

} // namespace kestro::ChatProtocol
