#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace kestro {

// The icon at the head of a pane's title and of a drag preview: the Claude
// mark in its own colour for Claude and chat panes, the terminal symbol in
// `foreground` for shell panes. `size` is the nominal size in pixels.
namespace PaneIcon {
void paint(QPainter& painter, const QRectF& rect, bool isClaude, const QColor& foreground);
} // namespace PaneIcon

} // namespace kestro
