#include "browser/views/TabWebView.h"

#include "browser/BrowserTab.h"
#include "kit/FollowFocusIntent.h"

#include <QHash>
#include <QWebEngineView>

namespace kestro::TabWebView {

namespace {

QHash<const BrowserTab*, QWebEngineView*>& views() {
    static QHash<const BrowserTab*, QWebEngineView*> map;
    return map;
}

} // namespace

QWebEngineView* of(BrowserTab& tab) {
    QWebEngineView*& view = views()[&tab];
    if (view)
        return view;
    view = new QWebEngineView;
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(kParkedWidth, kParkedHeight);
    view->setPage(tab.webView());
    followFocusIntent(view, tab.focusIntent());
    // The tab's page is gone by the time the tab reports its end: the view
    // follows at once, before anything could ask it for a page again.
    QObject::connect(&tab, &QObject::destroyed, [key = &tab] {
        delete views().take(key);
    });
    return view;
}

void park(QWebEngineView* view) {
    if (!view || view->isWindow())
        return;
    view->hide();
    view->setParent(nullptr);
    // Whatever draws a parked view shows it off screen.
    view->setAttribute(Qt::WA_DontShowOnScreen);
}

bool isParked(const QWebEngineView* view) { return view && view->isWindow() && !view->isVisible(); }

} // namespace kestro::TabWebView
