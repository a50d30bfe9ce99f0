#pragma once

#include <QObject>
#include <QPointer>

class QVariantAnimation;
class QWidget;

namespace kestro {

// A number a view draws from, following its target along a spring of
// `response` seconds and `dampingFraction`: each step repaints the view.
// It moves at once under Reduce Motion and while the view is not shown.
// A new target while it moves starts from where it is. Main thread only.
class SpringValue : public QObject {
    Q_OBJECT
public:
    SpringValue(QWidget* view, double response, double dampingFraction = 1.0, double initial = 0);
    ~SpringValue() override;

    double value() const { return m_value; }
    double target() const { return m_target; }
    bool isMoving() const;
    void setTarget(double target);
    // Goes to `value` at once, stopping a move under way.
    void jumpTo(double value);

Q_SIGNALS:
    void valueChanged(double value);

private:
    void step(double value);

    QPointer<QWidget> m_view;
    double m_response;
    double m_damping;
    double m_value;
    double m_target;
    QPointer<QVariantAnimation> m_animation;
};

} // namespace kestro
