#include "kit/Pulse.h"

#include "platform/Appearance.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QWidget>

namespace kestro {

namespace {
const char* const kAnimation = "kestroPulse";
}

void symbolPulse(QWidget* widget, bool active) {
    if (!widget)
        return;
    const bool pulse = active && !Appearance::shared().reduceMotion();
    auto* running =
        widget->findChild<QSequentialAnimationGroup*>(QLatin1String(kAnimation), Qt::FindDirectChildrenOnly);
    if (pulse == (running != nullptr))
        return;
    if (!pulse) {
        delete running;
        widget->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);
    auto* cycle = new QSequentialAnimationGroup(widget);
    cycle->setObjectName(QLatin1String(kAnimation));
    for (const auto& [from, to] : {std::pair{1.0, 0.4}, std::pair{0.4, 1.0}}) {
        auto* step = new QPropertyAnimation(effect, "opacity", cycle);
        step->setDuration(900);
        step->setStartValue(from);
        step->setEndValue(to);
        step->setEasingCurve(QEasingCurve::InOutQuad);
        cycle->addAnimation(step);
    }
    cycle->setLoopCount(-1);
    cycle->start();
}

bool isPulsing(const QWidget* widget) {
    return widget
        && widget->findChild<QSequentialAnimationGroup*>(QLatin1String(kAnimation), Qt::FindDirectChildrenOnly);
}

} // namespace kestro
