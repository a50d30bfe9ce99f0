#include "chat/views/Waveform.h"

#include "chat/views/ChatStyle.h"
#include "platform/Appearance.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDateTime>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace kestro {

namespace {

// 1 January 2001 in seconds since 1970.
constexpr double kReferenceDate = 978307200.0;
constexpr double kStillFraction = 0.625;
constexpr double kMinimumBar = 3.0;

// Nothing for a screen reader: the graph only says that dictation listens,
// which the row beside it says in words.
class HiddenGraph : public QAccessibleWidget {
public:
    explicit HiddenGraph(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        return s;
    }
};

QAccessibleInterface* hiddenGraph(const QString& className, QObject* object) {
    if (className == QLatin1String("kestro::Waveform") && object && object->isWidgetType())
        return new HiddenGraph(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

Waveform::Waveform(QWidget* parent, Clock clock) : QWidget(parent), m_clock(std::move(clock)) {
    static const bool installed = [] {
        QAccessible::installFactory(hiddenGraph);
        return true;
    }();
    Q_UNUSED(installed);
    if (!m_clock)
        m_clock = &Waveform::now;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer = new QTimer(this);
    m_timer->setInterval(16);
    connect(m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&Appearance::shared(), &Appearance::reduceMotionChanged, this, [this] {
        schedule();
        update();
    });
}

double Waveform::now() { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - kReferenceDate; }

double Waveform::fraction(int bar, double t) {
    return ((std::sin(6 * t + 1.3 * bar) + std::sin(3.7 * t + 2.1 * bar)) * 0.25 + 0.5) * 0.75 + 0.25;
}

std::array<double, 5> Waveform::heights(double height, double t, bool reduceMotion) {
    std::array<double, 5> bars{};
    for (int i = 0; i < 5; ++i)
        bars[size_t(i)] = std::max((reduceMotion ? kStillFraction : fraction(i, t)) * height, kMinimumBar);
    return bars;
}

void Waveform::paintBars(QPainter& painter, const QRectF& rect, double t, bool reduceMotion, const QColor& tint) {
    const double spacing = rect.width() * 0.08;
    const double bar = std::max(0.0, (rect.width() - 4 * spacing) / 5);
    const std::array<double, 5> bars = heights(rect.height(), t, reduceMotion);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    for (int i = 0; i < 5; ++i) {
        const double h = bars[size_t(i)];
        const QRectF capsule(rect.left() + i * (bar + spacing), rect.center().y() - h / 2, bar, h);
        const double radius = std::min(capsule.width(), capsule.height()) / 2;
        painter.drawRoundedRect(capsule, radius, radius);
    }
}

bool Waveform::isAnimating() const { return m_timer->isActive(); }

void Waveform::schedule() {
    if (isVisible() && !Appearance::shared().reduceMotion())
        m_timer->start();
    else
        m_timer->stop();
}

void Waveform::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    schedule();
}

void Waveform::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    schedule();
}

void Waveform::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBars(painter, QRectF(rect()), m_clock(), Appearance::shared().reduceMotion(), ChatStyle::tint(this));
}

} // namespace kestro
