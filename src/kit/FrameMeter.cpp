#include "kit/FrameMeter.h"

namespace kestro {

std::unique_ptr<FrameMeter> FrameMeter::begin(const QString&, double) { return nullptr; }

void FrameMeter::finish() {}

} // namespace kestro
