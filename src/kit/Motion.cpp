#include "kit/Motion.h"

#include "kit/FrameMeter.h"
#include "platform/Appearance.h"

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QResizeEvent>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

namespace kestro {

namespace {

constexpr int kSettleMs = 340;
constexpr int kLiveResizeQuietMs = 150;
constexpr double kTimedMotionSeconds = 1.0;
constexpr double kOpenMotionLimitSeconds = 60.0;

struct State {
    int nextToken = 0;
    QSet<int> inFlight;
    std::map<int, std::unique_ptr<FrameMeter>> meters;
    std::vector<std::function<void()>> pending;
    std::vector<QPointer<QWidget>> held;
};

State& state() {
    static State s;
    return s;
}

void startMeter(int token, const QString& label, double limit) {
    if (label.isEmpty())
        return;
    if (auto meter = FrameMeter::begin(label, limit))
        state().meters[token] = std::move(meter);
}

// Live resizes: one motion per window, ended by a quiet spell.
class LiveResizeTracker : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            auto* resize = static_cast<QResizeEvent*>(event);
            if (widget->isWindow() && widget->isVisible() && resize->oldSize().isValid() &&
                !resize->oldSize().isEmpty() && resize->oldSize() != resize->size())
                resized(widget);
        }
        return false;
    }

private:
    struct Live {
        int token;
        QTimer* quiet;
    };

    void resized(QWidget* window) {
        auto it = m_live.find(window);
        if (it == m_live.end()) {
            const int token = ++state().nextToken;
            state().inFlight.insert(token);
            startMeter(token, QStringLiteral("live resize"), kOpenMotionLimitSeconds);
            auto* quiet = new QTimer(this);
            quiet->setSingleShot(true);
            quiet->setInterval(kLiveResizeQuietMs);
            connect(quiet, &QTimer::timeout, this, [this, window] { finish(window); });
            connect(window, &QObject::destroyed, this, [this, window] { finish(window); });
            it = m_live.insert(window, Live{token, quiet});
        }
        it->quiet->start();
    }

    void finish(QWidget* window) {
        auto it = m_live.find(window);
        if (it == m_live.end())
            return;
        const Live live = *it;
        m_live.erase(it);
        live.quiet->deleteLater();
        Motion::end(live.token);
    }

    QHash<QWidget*, Live> m_live;
};

} // namespace

namespace Motion {

MotionAnimation toggle() { return {240, QEasingCurve::OutCubic}; }

int begin(const QString& label, std::optional<double> timeoutSeconds) {
    const int token = ++state().nextToken;
    state().inFlight.insert(token);
    startMeter(token, label, timeoutSeconds ? *timeoutSeconds + 1.0 : kOpenMotionLimitSeconds);
    if (timeoutSeconds)
        QTimer::singleShot(int(*timeoutSeconds * 1000), qApp, [token] { end(token); });
    return token;
}

void end(int token) {
    State& s = state();
    if (!s.inFlight.remove(token))
        return;
    std::unique_ptr<FrameMeter> meter;
    if (auto it = s.meters.find(token); it != s.meters.end()) {
        meter = std::move(it->second);
        s.meters.erase(it);
    }
    if (!s.inFlight.isEmpty()) {
        if (meter)
            meter->finish();
        return;
    }
    // The last motion: each held view gets its own resize now, once.
    auto held = std::move(s.held);
    s.held.clear();
    for (const auto& view : held) {
        if (!view)
            continue;
        QResizeEvent event(view->size(), view->size());
        QCoreApplication::sendEvent(view, &event);
    }
    auto pending = std::move(s.pending);
    s.pending.clear();
    for (auto& work : pending)
        work();
    if (meter)
        meter->finish();
}

bool isInFlight() { return !state().inFlight.isEmpty(); }

bool holdsResize(QWidget* view, const QSize& oldSize, const QSize& newSize) {
    if (!view || state().inFlight.isEmpty() || !view->window()->isVisible() || !oldSize.isValid() ||
        oldSize.isEmpty() || oldSize == newSize)
        return false;
    auto& held = state().held;
    if (std::find(held.begin(), held.end(), view) == held.end())
        held.emplace_back(view);
    return true;
}

void whenSettled(std::function<void()> work) {
    if (!state().inFlight.isEmpty()) {
        state().pending.push_back(std::move(work));
        return;
    }
    if (Appearance::shared().reduceMotion()) {
        work();
        return;
    }
    QTimer::singleShot(kSettleMs, qApp, std::move(work));
}

void holdFor(int durationMs) {
    if (Appearance::shared().reduceMotion())
        return;
    const int token = begin(QString(), durationMs / 1000.0 + kTimedMotionSeconds);
    QTimer::singleShot(durationMs, qApp, [token] { end(token); });
}

void installLiveResizeTracking() {
    static LiveResizeTracker* tracker = [] {
        auto* t = new LiveResizeTracker;
        qApp->installEventFilter(t);
        return t;
    }();
    (void)tracker;
}

} // namespace Motion

} // namespace kestro
