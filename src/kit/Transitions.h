#pragma once

#include <QPoint>

class QWidget;

namespace kestro {

// How views come and go: played on a critically damped spring of
// `response` seconds, and not at all under Reduce Motion or while the view
// is not on screen.
namespace Transitions {

// The view fades in from nothing while it grows from `fromScale` of its
// size, held at its leading edge and vertical middle.
void enter(QWidget* view, double fromScale, double response);
// The view fades in while it moves into its place from `from` away from it.
void arrive(QWidget* view, QPoint from, double response);
// A picture of the view, as it is now, stays where the view stood and
// fades out while it moves by `travel`; the view itself may go at once.
void leave(QWidget* view, QPoint travel, double response);

// Whether the view is still coming in.
bool isEntering(const QWidget* view);

} // namespace Transitions

} // namespace kestro
