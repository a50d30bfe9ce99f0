#pragma once

#include "attention/ClaudeAttention.h"

namespace kestro::HookAlerts {

// Shows the alert as a modal message box; the index of the pressed button,
// -1 when it was closed another way.
int show(const ClaudeAttention::Alert& alert);

// Gives the attention tracker these alerts.
void install();

} // namespace kestro::HookAlerts
