#include "kit/Pulse.h"

#include "kit/PulseClock.h"
#include "platform/Appearance.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QWidget>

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
    if (!pulse) {
        delete running;
        widget->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);
    // 1.0 to 0.4 and back. A step for a mark nobody sees (a row scrolled
    // away, a hidden pane) would still walk the window.
    const auto fade = [widget, effect = QPointer(effect)](double v) {
        if (effect && widget->isVisible())
            effect->setOpacity(1 - 0.6 * v);
    };
    auto* clock = new PulseClock(900, QEasingCurve::InOutQuad, fade, widget);
    clock->setObjectName(QLatin1String(kAnimation));
    clock->start();
}

bool isPulsing(const QWidget* widget) {
    return widget && widget->findChild<PulseClock*>(QLatin1String(kAnimation), Qt::FindDirectChildrenOnly);
}

} // namespace kestro
