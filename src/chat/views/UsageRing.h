#pragma once

#include <QWidget>

namespace kestro {

// How full something is, as a small ring: a faint full circle with an arc
// over it from the top, clockwise, as far as the fraction (at least a 2 %
// sliver, so an empty value still shows). The arc turns orange over 0.7 and
// red over 0.9. Its lines are 2 pixels at any scale; its size is the frame
// its user gives it. Screen readers read "N percent used", N truncated.
class UsageRing : public QWidget {
    Q_OBJECT
public:
    enum class Tone { secondary, orange, red };

    explicit UsageRing(double fraction = 0, QWidget* parent = nullptr);

    double fraction() const { return m_fraction; }
    void setFraction(double fraction);

    static Tone tone(double fraction);
    // How far the arc runs: the fraction, at least 0.02, at most a circle.
    static double sweep(double fraction);
    // "42 percent used".
    static QString accessibleText(double fraction);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_fraction = 0;
};

} // namespace kestro
