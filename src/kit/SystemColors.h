#pragma once

#include "platform/DynamicColor.h"

namespace kestro::SystemColors {

// The desktop's named colours, each with its light and dark variant, for
// views that mark state by colour (a failure in red, a success in green).
DynamicColor red();
DynamicColor orange();
DynamicColor yellow();
DynamicColor green();
DynamicColor mint();
DynamicColor teal();
DynamicColor cyan();
DynamicColor blue();
DynamicColor indigo();
DynamicColor purple();
DynamicColor pink();
DynamicColor brown();
DynamicColor gray();

} // namespace kestro::SystemColors
