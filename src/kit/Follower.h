#pragma once

#include "kit/Motion.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QVariantAnimation;
class QWidget;

namespace kestro {

// A value a view lays itself out by (a pane's rectangle, a seam's
// fraction, how far a column is in) following the target the view reads
// from its model. The view says, for each change it sees, whether that
// change moves at once or animated; an animated move runs only while the
// view is shown and motion is not reduced, and keeps a motion open until it
// arrives, so terminal views keep their grids meanwhile. Each step (and a
// move at once) hands the value to `apply`. Main thread only.
class Follower : public QObject {
public:
    Follower(QWidget* view, QVariant initial, std::function<void(const QVariant&)> apply);
    ~Follower() override;

    // The value laid out now, and the one it is on its way to.
    const QVariant& value() const { return m_value; }
    const QVariant& target() const { return m_target; }
    bool isMoving() const;

    // Goes to `target`: animated when an animation is given, the view is
    // shown, motion is not reduced and the value differs; at once otherwise
    // (`apply` is called then only when the value changes). A move already
    // on its way to `target` goes on; any other stops first. A non-empty
    // label names the motion for the frame meter.
    void moveTo(const QVariant& target, const std::optional<MotionAnimation>& animation = std::nullopt,
                const QString& label = {});

private:
    void set(const QVariant& value);
    void stop();
    void endMotion();

    QWidget* m_view;
    std::function<void(const QVariant&)> m_apply;
    QVariant m_value;
    QVariant m_target;
    QPointer<QVariantAnimation> m_run;
    // The motion open while the value moves.
    std::optional<int> m_motion;
};

} // namespace kestro
