#include "kit/Follower.h"

#include "platform/Appearance.h"

#include <QVariantAnimation>
#include <QWidget>

#include <utility>

namespace kestro {

namespace {
// A motion outlives its animation by this much at most, should the
// animation never report its end.
constexpr double kMotionSlackSeconds = 1.0;
} // namespace

Follower::Follower(QWidget* view, QVariant initial, std::function<void(const QVariant&)> apply)
    : QObject(view), m_view(view), m_apply(std::move(apply)), m_value(initial), m_target(std::move(initial)) {}

Follower::~Follower() { stop(); }

bool Follower::isMoving() const { return m_run != nullptr; }

void Follower::set(const QVariant& value) {
    m_value = value;
    if (m_apply)
        m_apply(value);
}

void Follower::stop() {
    if (QVariantAnimation* run = m_run.data()) {
        m_run = nullptr;
        run->stop(); // and it deletes itself
    }
    endMotion();
}

void Follower::endMotion() {
    if (const auto motion = std::exchange(m_motion, std::nullopt))
        Motion::end(*motion);
}

void Follower::moveTo(const QVariant& target, const std::optional<MotionAnimation>& animation,
                      const QString& label) {
    if (m_run && target == m_target)
        return;
    stop();
    m_target = target;
    if (!animation || !m_view->isVisible() || Appearance::shared().reduceMotion() || m_value == target) {
        if (m_value != target)
            set(target);
        return;
    }
    auto* run = new QVariantAnimation(this);
    run->setDuration(animation->durationMs);
    run->setEasingCurve(animation->easing);
    run->setStartValue(m_value);
    run->setEndValue(target);
    connect(run, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { set(value); });
    connect(run, &QAbstractAnimation::finished, this, [this, run] {
        if (m_run != run)
            return;
        m_run = nullptr;
        if (m_value != m_target)
            set(m_target);
        endMotion();
    });
    m_motion = Motion::begin(label, animation->durationMs / 1000.0 + kMotionSlackSeconds);
    m_run = run;
    run->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace kestro
