#pragma once

namespace kestro::SidebarAccessible {

// Lets screen readers see the sidebar list's rows: headers as headings, tab
// and file rows as buttons that can be pressed, with their selected state
// and, for a folder, "expanded folder" or "collapsed folder" as value.
// Installed once; the list calls it.
void install();

} // namespace kestro::SidebarAccessible
