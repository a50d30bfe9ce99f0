#include "browser/views/ViewPageCapture.h"

#include "browser/BrowserTab.h"
#include "browser/PageScript.h"
#include "browser/views/TabWebView.h"

#include <QCoreApplication>
#include <QFuture>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QSet>
#include <QPointer>
#include <QPromise>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace kestro {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Picture = PageCapture::Picture;

// The engine's lowest zoom.
constexpr double kLowestZoom = 0.25;
constexpr auto kSettleTimeout = 10s;
// How long the view must go without a new frame before its pixels count as
// what the page drew, and how long it may keep drawing at most.
constexpr auto kFrameArrival = 50ms;
constexpr auto kArrivalTimeout = 2s;
constexpr auto kFramesTimeout = 1s;
// How long a still stands in for a view given back to its window at most:
// a page that keeps changing never shows what the still shows.
constexpr auto kGiveBackTimeout = 1s;
// Frames to wait for before a picture: the renderer draws a few while it
// catches up with a new size, and a tall area is drawn in tiles.
constexpr int kVisibleFrames = 4;
constexpr int kWholeFrames = 6;
// A view already on show at its size has its tiles drawn: the next frame
// holds what the page changed before the call, and the one after it starts
// only once that frame was handed over.
constexpr int kShownFrames = 2;

// Runs a script in the page's own world apart from the page's scripts, and
// gives its value; none when the page went away or did not answer in time.
QCoro::Task<std::optional<QVariant>> evaluate(QPointer<QWebEnginePage> page, QString code,
                                              std::chrono::milliseconds timeout = kSettleTimeout) {
    co_return co_await runIsolated(page, std::move(code), timeout);
}

// Watches the frames that reach a web view: the view draws the page's frames
// in a scene of its own, which renders each time one arrives.
class FrameWatch {
public:
    explicit FrameWatch(QWebEngineView* view) {
        QQuickWidget* scene = view ? view->findChild<QQuickWidget*>() : nullptr;
        if (scene && scene->quickWindow())
            m_connection = QObject::connect(scene->quickWindow(), &QQuickWindow::afterRendering, scene,
                                            [this] { m_last = Clock::now(); ++m_count; }, Qt::DirectConnection);
    }
    ~FrameWatch() { QObject::disconnect(m_connection); }
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    // Waits until a frame arrived since the watch began when `needFrame`,
    // and then until none arrived for a while: frames still on their way
    // after the page drew its own reach the view first. Without a scene to
    // watch, it waits the quiet time alone.
    QCoro::Task<void> quiet(bool needFrame) {
        if (!m_connection) {
            co_await QCoro::sleepFor(kFrameArrival);
            co_return;
        }
        const auto end = Clock::now() + kArrivalTimeout;
        const auto start = Clock::now();
        while (Clock::now() < end) {
            const auto since = m_count > 0 ? m_last : start;
            const bool waiting = needFrame && m_count == 0;
            if (!waiting && Clock::now() - std::max(since, start) >= kFrameArrival)
                co_return;
            co_await QCoro::sleepFor(10ms);
        }
    }

private:
    QMetaObject::Connection m_connection;
    // The scene renders on this thread, as it draws in the widget.
    Clock::time_point m_last{};
    int m_count = 0;
};

// Waits until the page's viewport has the view's size (in the page's own
// pixels at its zoom), then until `frames` frames were drawn (only a page on
// show draws) or a second passed: a renderer that draws no frames delays the
// picture, it does not stop it. Then until the frames drawn reached the view:
// `fresh` says the view was just shown or resized, so that at least one new
// frame must arrive. False when the page went away or never got the size in
// time.
QCoro::Task<bool> settle(QPointer<QWebEnginePage> page, QPointer<QWebEngineView> view, QSize size, int frames,
                         bool fresh) {
    FrameWatch watch(view);
    const auto end = Clock::now() + kSettleTimeout;
    // Each look at the viewport also starts counting frames, so that a
    // viewport already right costs one round trip less.
    const QString look = QStringLiteral("window.__drawn = false;"
                                        "(function next(left) { requestAnimationFrame(() => {"
                                        " if (left > 1) next(left - 1); else window.__drawn = true; }); })(%1);"
                                        "[innerWidth, innerHeight]")
                             .arg(std::max(frames, 1));
    while (page && !rendererEndedOf(page) && Clock::now() < end) {
        const double zoom = page->zoomFactor();
        const std::optional<QVariant> viewport = co_await evaluate(page, look);
        const QVariantList both = viewport ? viewport->toList() : QVariantList();
        if (both.size() == 2 && std::abs(both[0].toDouble() * zoom - size.width()) <= 1.5 &&
            std::abs(both[1].toDouble() * zoom - size.height()) <= 1.5)
            break;
        co_await QCoro::sleepFor(20ms);
    }
    if (!page || rendererEndedOf(page) || Clock::now() >= end)
        co_return false;
    if (frames == 0)
        co_return true;
    const auto framesEnd = Clock::now() + kFramesTimeout;
    while (page && Clock::now() < framesEnd) {
        const std::optional<QVariant> drawn = co_await evaluate(page, QStringLiteral("window.__drawn"));
        if (drawn && drawn->toBool())
            break;
        co_await QCoro::sleepFor(10ms);
    }
    // The frame the page drew still has to reach the view.
    if (view)
        co_await watch.quiet(fresh);
    co_return page != nullptr && view != nullptr;
}

// The view's pixels without its window background, so that what the page
// leaves clear stays clear (the encoder paints it white).
QImage pixels(QWebEngineView* view) {
    const qreal ratio = view->devicePixelRatioF();
    QImage image(view->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

Picture grab(QWebEngineView* view) { return {pixels(view), QSizeF(view->size())}; }

// Whether two pictures of a view show the same: all but a few of a grid of
// points alike, so that a caret or a spinner that moved does not count.
bool alike(const QImage& one, const QImage& other) {
    if (one.size() != other.size())
        return false;
    constexpr int kStep = 8;
    int points = 0, differing = 0;
    for (int y = kStep / 2; y < one.height(); y += kStep)
        for (int x = kStep / 2; x < one.width(); x += kStep) {
            ++points;
            differing += one.pixel(x, y) != other.pixel(x, y);
        }
    return differing * 100 <= points;
}

Expected<Picture> failed() { return Expected<Picture>::failure(QStringLiteral("Couldn\u2019t take a screenshot")); }

Expected<Picture> notRendered() { return Expected<Picture>::failure(QStringLiteral("Couldn\u2019t render the page")); }

// The view the tab's page is drawn in: the one that shows it, else the
// tab's own (parked) view.
QWebEngineView* drawnIn(BrowserTab& tab) {
    if (QWebEngineView* shown = QWebEngineView::forPage(tab.webView()))
        return shown;
    return TabWebView::of(tab);
}

// One capture of a tab at a time: a second one would take the first's
// passing size and zoom for the page's own.
class Turn {
public:
    static QCoro::Task<std::unique_ptr<Turn>> take(const BrowserTab* tab) {
        while (taken().contains(tab))
            co_await QCoro::sleepFor(10ms);
        taken().insert(tab);
        co_return std::unique_ptr<Turn>(new Turn(tab));
    }
    ~Turn() { taken().remove(m_tab); }
    static bool isTaken(const BrowserTab* tab) { return taken().contains(tab); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

private:
    explicit Turn(const BrowserTab* tab) : m_tab(tab) {}
    static QSet<const BrowserTab*>& taken() {
        static QSet<const BrowserTab*> tabs;
        return tabs;
    }
    const BrowserTab* m_tab;
};

// Holds a view's place in its window while the view draws in a window of
// its own that is never on screen: the still shows what the view showed,
// where it showed it, and takes the keyboard focus the view had. Keys typed
// meanwhile are kept and handed to the page, in order, once it is back.
class StandIn : public QWidget {
public:
    explicit StandIn(QWebEngineView* view) : QWidget(view->parentWidget()), m_view(view), m_image(pixels(view)) {
        setObjectName(QStringLiteral("pageStill"));
        setAccessibleName(view->page() ? view->page()->title() : QString());
        setAttribute(Qt::WA_OpaquePaintEvent);
        setSizePolicy(view->sizePolicy());
        setGeometry(view->geometry());
        // Exactly where the view lies among the layers over it.
        stackUnder(view);
        QLayout* layout = parentWidget()->layout();
        if (layout) {
            if (QLayoutItem* item = layout->replaceWidget(view, this)) {
                delete item;
                m_layout = layout;
            }
        }
        show();
        QWidget* focus = view->window()->focusWidget();
        m_hadFocus = focus && (focus == view || view->isAncestorOf(focus));
        if (m_hadFocus) {
            setFocusPolicy(Qt::StrongFocus);
            setFocus(Qt::OtherFocusReason);
        }
        view->setParent(nullptr);
        view->setAttribute(Qt::WA_DontShowOnScreen);
    }

    // What the still shows.
    const QImage& image() const { return m_image; }

    // Puts the view back in its place, under the still, which may go once
    // the view shows what it shows. False when something else took the
    // view meanwhile.
    bool giveBack() {
        if (!m_view || !m_view->isWindow())
            return false;
        m_view->hide();
        m_view->setAttribute(Qt::WA_DontShowOnScreen, false);
        QLayoutItem* replaced = m_layout ? m_layout->replaceWidget(this, m_view) : nullptr;
        if (replaced) {
            delete replaced;
        } else {
            m_view->setParent(parentWidget());
            m_view->setGeometry(geometry());
        }
        m_view->stackUnder(this);
        m_view->show();
        if (m_hadFocus && window()->focusWidget() == this)
            m_view->setFocus(Qt::OtherFocusReason);
        // The page takes them where it takes its keys, after the focus and
        // before anything typed later.
        QObject* keys = m_view->focusProxy() ? static_cast<QObject*>(m_view->focusProxy()) : m_view.data();
        for (const std::unique_ptr<QKeyEvent>& key : std::exchange(m_typed, {}))
            QCoreApplication::sendEvent(keys, key.get());
        return true;
    }

protected:
    void keyPressEvent(QKeyEvent* event) override { keep(event); }
    void keyReleaseEvent(QKeyEvent* event) override { keep(event); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().base());
        painter.drawImage(QPoint(0, 0), m_image);
    }

private:
    void keep(QKeyEvent* event) {
        m_typed.emplace_back(static_cast<QKeyEvent*>(event->clone()));
        event->accept();
    }

    QPointer<QWebEngineView> m_view;
    std::vector<std::unique_ptr<QKeyEvent>> m_typed;
    QImage m_image;
    QPointer<QLayout> m_layout;
    bool m_hadFocus = false;
};

// The part of the page its view shows, as it shows it. `fresh` says a
// view on show was shown just now, so that a new frame must reach it.
QCoro::Task<Expected<Picture>> visibleNow(std::shared_ptr<BrowserTab> tab, bool fresh = false) {
    QPointer<QWebEnginePage> page = tab->webView();
    QPointer<QWebEngineView> view = drawnIn(*tab);
    if (!TabWebView::isParked(view)) {
        // A view on show draws what it shows first; a hidden one draws nothing new.
        if (view->isVisible())
            co_await settle(page, view, view->size(), fresh ? kVisibleFrames : kShownFrames, fresh);
        if (!view)
            co_return failed();
        co_return grab(view);
    }
    view->show();
    const bool drawn = co_await settle(page, view, view->size(), kVisibleFrames, true);
    if (!view)
        co_return failed();
    const Picture picture = grab(view);
    // A screen may have taken the view meanwhile.
    if (view->isWindow())
        view->hide();
    if (!drawn)
        co_return failed();
    co_return picture;
}

// Gives a page drawn whole its size, zoom and scroll position back, out of
// sight, and then its view its place in the window, holding the tab's turn
// until done.
QCoro::Task<> giveBack(std::unique_ptr<Turn> turn, std::shared_ptr<BrowserTab> tab, QPointer<QWebEnginePage> page,
                       QPointer<QWebEngineView> view, QPointer<StandIn> still, bool parked, double zoom, QSize before,
                       QPointF scroll) {
    // Back at its size and zoom, still out of sight, the page scrolls to
    // where it was; a hidden page would keep the whole size until shown.
    if (page)
        page->setZoomFactor(zoom);
    if (view && view->isWindow())
        view->resize(before);
    if (view && co_await settle(page, view, view->size(), 0, false))
        co_await evaluate(page, QStringLiteral("scrollTo(%1, %2); 0").arg(scroll.x()).arg(scroll.y()));
    if (still) {
        // The still goes once the view shows the page as it did: the first
        // frames back in the window may be older ones. In a window out of
        // sight no one sees either.
        if (still->giveBack() && still->isVisible()) {
            const auto end = Clock::now() + kGiveBackTimeout;
            while (view && still && Clock::now() < end && !alike(pixels(view), still->image()))
                co_await QCoro::sleepFor(15ms);
        }
        delete still;
    } else if (parked && view && view->isWindow()) {
        view->hide();
    }
    // The tab lives until its turn ends.
    tab.reset();
    turn.reset();
}

} // namespace

QSize ViewPageCapture::area(BrowserTab& tab) { return drawnIn(tab)->size(); }

QCoro::Task<Expected<Picture>> ViewPageCapture::visible(std::shared_ptr<BrowserTab> tab) {
    const std::unique_ptr<Turn> turn = co_await Turn::take(tab.get());
    co_return co_await visibleNow(tab);
}

QCoro::Task<Expected<Picture>> ViewPageCapture::wholePage(std::shared_ptr<BrowserTab> tab, QSize largest) {
    std::unique_ptr<Turn> turn = co_await Turn::take(tab.get());
    QPointer<QWebEnginePage> page = tab->webView();
    QPointer<QWebEngineView> view = drawnIn(*tab);
    // A parked page is laid out at its view's size before it is measured:
    // hidden, it may never have had that size.
    const bool parked = TabWebView::isParked(view);
    const auto park = [&] {
        if (parked && view && view->isWindow())
            view->hide();
    };
    if (parked) {
        view->show();
        if (!co_await settle(page, view, view->size(), 0, true)) {
            park();
            co_return notRendered();
        }
    }
    const double zoom = page->zoomFactor();
    const std::optional<QVariant> measured = co_await evaluate(
        page, QStringLiteral("(() => { const e = document.scrollingElement || document.documentElement;"
                             " return [scrollX, scrollY, e.scrollWidth, e.scrollHeight, e.clientWidth,"
                             " e.clientHeight]; })()"));
    const QVariantList values = measured ? measured->toList() : QVariantList();
    if (!page || !view || values.size() != 6) {
        park();
        co_return notRendered();
    }
    const double scrollX = values[0].toDouble();
    const double scrollY = values[1].toDouble();
    // The content in the page's own pixels and in points at its zoom.
    const double contentWidth = std::max(1.0, values[2].toDouble());
    const double contentHeight = std::max(1.0, values[3].toDouble());
    // A page with nothing to scroll is all in its view already.
    if (contentWidth <= values[4].toDouble() && contentHeight <= values[5].toDouble()) {
        Expected<Picture> picture = co_await visibleNow(tab, parked);
        park();
        if (!picture)
            co_return notRendered();
        co_return picture;
    }
    const double pointsWidth = contentWidth * zoom;
    const double pointsHeight = contentHeight * zoom;
    const double scale = std::min({1.0, largest.width() / pointsWidth, largest.height() / pointsHeight});
    // The engine zooms no lower than a quarter: a page taller than that
    // fits is drawn from its top as far as the cap reaches.
    const double drawZoom = std::max(zoom * scale, kLowestZoom);
    const int wholeHeight = std::max(1, qRound(contentHeight * drawZoom));
    const QSize drawn(std::max(1, qRound(contentWidth * drawZoom)), std::min(wholeHeight, largest.height()));
    // Points of the page that the drawn area covers.
    const QSizeF covered(pointsWidth,
                         drawn.height() == wholeHeight ? pointsHeight : drawn.height() * zoom / drawZoom);

    // The page is drawn at the whole size in its own view, in a window of
    // its own that is never on screen: a view that shows the tab leaves a
    // still of itself in its place meanwhile, so the window never shows the
    // page at another size, zoom or scroll position. A view that is a
    // window of its own is drawn where it is.
    const QSize before = view->size();
    QPointer<StandIn> still;
    if (!view->isWindow())
        still = new StandIn(view);
    page->setZoomFactor(drawZoom);
    view->resize(drawn);
    view->show();
    // A page taller than the cap reaches is drawn from its top.
    co_await evaluate(page, QStringLiteral("scrollTo(0, 0); 0"));
    const bool settled = co_await settle(page, view, drawn, kWholeFrames, true);
    Expected<Picture> picture = notRendered();
    // Something that took the view meanwhile gave it a size of its own.
    if (view && settled && view->size() == drawn)
        picture = Picture{pixels(view), covered};
    // The answer need not wait for the page to be given back; the turn
    // does, so that nothing else asks the page anything meanwhile.
    giveBack(std::move(turn), tab, page, view, still, parked, zoom, before, QPointF(scrollX, scrollY));
    co_return picture;
}

QCoro::Task<> ViewPageCapture::ready(std::shared_ptr<BrowserTab> tab) {
    while (Turn::isTaken(tab.get()))
        co_await QCoro::sleepFor(10ms);
}

} // namespace kestro
