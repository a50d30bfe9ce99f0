#include "kit/Pulse.h"

#include "kit/ClaudeMark.h"
#include "kit/PulseClock.h"
#include "platform/Appearance.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace kestro {

namespace {
const char* const kAnimation = "kestroPulse";
}

void symbolPulse(QWidget* widget, bool active) {
    if (!widget)
        return;
    const bool pulse = active && !Appearance::shared().reduceMotion();
    auto* running = widget->findChild<PulseClock*>(QLatin1String(kAnimation), Qt::FindDirectChildrenOnly);
    if (pulse == (running != nullptr))
        return;
    // The mark fades itself; another widget through an opacity effect.
    auto* mark = dynamic_cast<ClaudeMark*>(widget);
    if (!pulse) {
        delete running;
        if (mark)
            mark->setOpacity(1);
        else
            widget->setGraphicsEffect(nullptr);
        return;
    }
    // 1.0 to 0.4 and back. A step for a mark nobody sees (a row scrolled
    // away, a hidden pane) would still repaint.
    std::function<void(double)> fade;
    if (mark) {
        fade = [mark](double v) {
            if (mark->isVisible())
                mark->setOpacity(1 - 0.6 * v);
        };
    } else {
        auto* effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
        fade = [widget, effect = QPointer(effect)](double v) {
            if (effect && widget->isVisible())
                effect->setOpacity(1 - 0.6 * v);
        };
    }
    auto* clock = new PulseClock(900, QEasingCurve::InOutQuad, fade, widget);
    clock->setObjectName(QLatin1String(kAnimation));
    clock->start();
}

bool isPulsing(const QWidget* widget) {
    return widget && widget->findChild<PulseClock*>(QLatin1String(kAnimation), Qt::FindDirectChildrenOnly);
}

} // namespace kestro
