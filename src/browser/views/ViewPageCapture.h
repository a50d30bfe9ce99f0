#pragma once

#include "browser/PageCapture.h"

#include <QHash>
#include <QPointer>

class QWebEnginePage;
class QWebEngineView;

namespace kestro {

// Draws pages with web views. A tab shown in the window is taken from the
// view that shows it; a page in no view goes into a hidden view of its own
// (never mapped), which keeps the page at its size once the picture is made.
// The whole page is drawn in that hidden view, sized to the content with the
// page's zoom lowered to fit, and then goes back to where it was.
class ViewPageCapture : public PageCapture {
public:
    ViewPageCapture();
    ~ViewPageCapture() override;

    QSize area(BrowserTab& tab) override;
    QCoro::Task<Expected<Picture>> visible(std::shared_ptr<BrowserTab> tab) override;
    QCoro::Task<Expected<Picture>> wholePage(std::shared_ptr<BrowserTab> tab, QSize largest) override;

    // Whether the view is one of the hidden views this class draws in.
    static bool isHost(const QWebEngineView* view);

private:
    // The page's hidden view, made at 1280 × 800 the first time; it holds
    // the page again when no other view does.
    QWebEngineView* host(QWebEnginePage* page);

    QHash<QWebEnginePage*, QPointer<QWebEngineView>> m_hosts;
};

} // namespace kestro
