#pragma once

#include <QWidget>

#include <array>
#include <functional>

class QTimer;

namespace kestro {

// Five capsules in the tint that rise and fall with time alone (they do not
// follow the microphone): bar i is ((sin(6t + 1.3i) + sin(3.7t + 2.1i)) ×
// 0.25 + 0.5) × 0.75 + 0.25 of the height, never under 3 pixels, with t in
// seconds since 1 January 2001. Redrawn about 60 times a second while shown;
// under Reduce Motion every bar stands still at 0.625 and no timer runs.
// Hidden from accessibility.
class Waveform : public QWidget {
    Q_OBJECT
public:
    // The time in seconds since 1 January 2001.
    using Clock = std::function<double()>;

    explicit Waveform(QWidget* parent = nullptr, Clock clock = {});

    static double fraction(int bar, double t);
    // The five bars' heights in a view `height` high at time t.
    static std::array<double, 5> heights(double height, double t, bool reduceMotion);
    static double now();
    // Draws the bars at time t into `rect`.
    static void paintBars(QPainter& painter, const QRectF& rect, double t, bool reduceMotion, const QColor& tint);

    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void schedule();

    Clock m_clock;
    QTimer* m_timer = nullptr;
};

} // namespace kestro
