#pragma once

#include "browser/PageCapture.h"

namespace kestro {

// Draws pages with the views that show them. A tab on show in a window is
// taken from its view as it stands; the tab's own view, when parked, is
// shown off screen for the picture and parked again, keeping its size (1280
// × 800 for a tab never shown). A page with something to scroll is drawn
// whole in its view moved off screen, sized to the content with the page's
// zoom lowered to fit, while a still of the view holds its place in the
// window; the picture is answered once drawn, and the view then gets its
// size, zoom and scroll position back and its place again. One capture of a
// tab runs at a time, giving back included.
class ViewPageCapture : public PageCapture {
public:

    QSize area(BrowserTab& tab) override;
    QCoro::Task<Expected<Picture>> visible(std::shared_ptr<BrowserTab> tab) override;
    QCoro::Task<Expected<Picture>> wholePage(std::shared_ptr<BrowserTab> tab, QSize largest) override;
    QCoro::Task<> ready(std::shared_ptr<BrowserTab> tab) override;
};

} // namespace kestro
