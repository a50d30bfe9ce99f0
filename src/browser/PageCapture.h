#pragma once

#include "platform/Expected.h"

#include <QImage>
#include <QSize>
#include <QSizeF>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kestro {

class BrowserTab;

// Draws a tab's page for the screenshot tool. Drawing needs web views, so
// the application hands the controller its implementation at start
// (src/browser/views); tests of the tool's rules use a fake.
class PageCapture {
public:
    // A drawn page: the image, at any device pixel ratio, and the size in
    // points of what it shows.
    struct Picture {
        QImage image;
        QSizeF points;
    };

    virtual ~PageCapture() = default;

    // The size in points of the area the page is drawn in: the view that
    // shows the tab, else a hidden view of the page's own, which a page that
    // never had room gets at 1280 × 800 and keeps.
    virtual QSize area(BrowserTab& tab) = 0;
    // The part of the page the area shows.
    virtual QCoro::Task<Expected<Picture>> visible(std::shared_ptr<BrowserTab> tab) = 0;
    // The whole scrollable page at its own layout width, drawn no larger
    // than `largest` pixels. The picture comes as soon as it is drawn; the
    // tab's view then gets the page back as it showed it, scroll position
    // included, which `ready` waits for.
    virtual QCoro::Task<Expected<Picture>> wholePage(std::shared_ptr<BrowserTab> tab, QSize largest) = 0;
    // Waits until no capture of the tab is under way, so that what is asked
    // of the page next finds it at its own size, zoom and scroll position.
    virtual QCoro::Task<> ready(std::shared_ptr<BrowserTab>) { co_return; }
};

} // namespace kestro
