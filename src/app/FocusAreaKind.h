#pragma once

namespace kestro::FocusArea {

// Which part of the active window holds the keyboard focus.
enum class Area { sidebar, document, console };

} // namespace kestro::FocusArea
