#include "browser/views/TabWebView.h"

#include "browser/BrowserTab.h"
#include "kit/FollowFocusIntent.h"

#include <QChildEvent>
#include <QHash>
#include <QMouseEvent>
#include <QPointer>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace kestro::TabWebView {

namespace {

QHash<const BrowserTab*, QWebEngineView*>& views() {
    static QHash<const BrowserTab*, QWebEngineView*> map;
    return map;
}

// The mouse's back and forward buttons over the page go one entry back or
// forward in the tab's history, as the toolbar's buttons do. The page is
// drawn in widgets the view makes as it needs them: each is watched as it
// comes.
class HistoryButtons final : public QObject {
public:
    HistoryButtons(BrowserTab& tab, QWebEngineView* view) : QObject(view), m_tab(&tab) { watch(view); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ChildAdded:
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                watch(child);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
            if (button != Qt::BackButton && button != Qt::ForwardButton)
                break;
            if (event->type() == QEvent::MouseButtonRelease && m_tab)
                m_tab->goToHistoryEntry(button == Qt::BackButton ? -1 : 1);
            return true;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void watch(QWidget* widget) {
        widget->installEventFilter(this);
        for (QWidget* child : widget->findChildren<QWidget*>())
            child->installEventFilter(this);
    }

    QPointer<BrowserTab> m_tab;
};

} // namespace

QWebEngineView* of(BrowserTab& tab) {
    QWebEngineView*& view = views()[&tab];
    if (view)
        return view;
    view = new QWebEngineView;
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(kParkedWidth, kParkedHeight);
    view->setPage(tab.webView());
    // The engine refuses a window the page opens on its own without a word;
    // let through, it comes to the tab, which refuses it and says so. Only
    // once the page has a view: a window the engine made for a page without
    // one leaves it in a state that brings the view bound later down.
    tab.webView()->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    followFocusIntent(view, tab.focusIntent());
    new HistoryButtons(tab, view);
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
