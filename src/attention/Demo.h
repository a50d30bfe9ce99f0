#pragma once

namespace kestro {

// The demo mode switch, decided once per process.
namespace Demo {

// True when the environment variable KESTRO_DEMO or the launch argument
// "-KestroDemo <value>" is truthy ("1", "yes", "true" or "on", in any letter
// case). Decided at the first read and fixed for the life of the process.
bool isActive();

} // namespace Demo
} // namespace kestro
