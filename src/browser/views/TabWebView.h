#pragma once

class QWebEngineView;

namespace kestro {

class BrowserTab;

// Each browser tab has one web view for its whole life, made the first time
// something shows or draws the tab. Screens borrow it while they show the
// tab and leave it parked (a hidden window of its own) when they go; the
// page never moves to another view, so the engine's accessibility objects
// always belong to the view that shows them. The view goes right after the
// tab's page, when the tab goes.
namespace TabWebView {

// The size a view gets when it never had room in a window.
inline constexpr int kParkedWidth = 1280;
inline constexpr int kParkedHeight = 800;

// The tab's view, made (parked, at the size above) on first use.
QWebEngineView* of(BrowserTab& tab);
// Takes the view out of whatever shows it: hidden, in no window.
void park(QWebEngineView* view);
// Whether the view is parked rather than shown in a window.
bool isParked(const QWebEngineView* view);

} // namespace TabWebView

} // namespace kestro
