/*
 * Animates views as they come and go. enter() and arrive() put a ScaleEffect on the view itself
 * and share playEntrance(), which takes it off at the end; leave() moves a grabbed picture instead
 * and does not touch the view after returning. The effect's object name is what isEntering() goes
 * by, and entrancePlays() uses that to tell an entrance from an effect set for another purpose.
 * Call enter() and arrive() once the view is shown, as a hidden one is skipped.
 */
#include "kit/Transitions.h"

#include "kit/ScaleEffect.h"
#include "kit/Spring.h"
#include "platform/Appearance.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>

namespace kestro::Transitions {

namespace {

// Null gives false, so callers that test this first may use the view afterwards.
bool plays(const QWidget* view) { return view && view->isVisible() && !Appearance::shared().reduceMotion(); }

// The picture a leaving view leaves behind; it takes no clicks.
class LeavingPicture : public QWidget {
public:
    LeavingPicture(const QPixmap& pixmap, QWidget* parent) : QWidget(parent), m_pixmap(pixmap) {
        setObjectName(QStringLiteral("leavingPicture"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setOpacity(double opacity) {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(m_opacity);
        p.drawPixmap(0, 0, m_pixmap);
    }

private:
    QPixmap m_pixmap;
    double m_opacity = 1;
};

// The owner is the animation's parent: if it is deleted midway, the animation goes with it.
QVariantAnimation* spring(QObject* owner, double response) {
    auto* animation = new QVariantAnimation(owner);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    Spring::apply(*animation, response);
    return animation;
}

// Plays an entrance: `effect` replaces one still running and goes when the
// spring comes to rest, `step` drawing it at each point of the way (0 to 1).
void playEntrance(QWidget* view, ScaleEffect* effect, double response, std::function<void(double)> step) {
    effect->setObjectName(QStringLiteral("entering"));
    // Sets the starting look before the effect is attached, so the view is not painted once at
    // full strength.
    step(0);
    view->setGraphicsEffect(effect); // replaces an entrance still running
    // The animation belongs to the view: dropping the effect as it ends
    // must not delete the animation that is ending.
    QVariantAnimation* animation = spring(view, response);
    // With the effect as context, this connection ends when the effect is deleted, so a replaced
    // entrance cannot draw through a dead pointer.
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect,
                     [step = std::move(step)](const QVariant& v) { step(v.toDouble()); });
    QObject::connect(animation, &QAbstractAnimation::finished, view, [view, effect = QPointer<ScaleEffect>(effect)] {
        // A replaced entrance still runs to its end; its pointer is null by then, and the newer
        // effect stays on.
        if (effect && view->graphicsEffect() == effect)
            view->setGraphicsEffect(nullptr);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// A widget holds one graphics effect, and setting another deletes it. A view with an effect of a
// different kind therefore gets no entrance.
bool entrancePlays(const QWidget* view) {
    return plays(view) && !(view->graphicsEffect() && !isEntering(view));
}

} // namespace

void enter(QWidget* view, double fromScale, double response) {
    if (!entrancePlays(view))
        return;
    auto* effect = new ScaleEffect(QPointF(0, 0.5), view);
    playEntrance(view, effect, response, [effect, fromScale](double progress) {
        // From 0.9, halfway along gives a scale of 0.95 at opacity 0.5.
        effect->setScale(fromScale + (1 - fromScale) * progress);
        effect->setOpacity(progress);
    });
}

void arrive(QWidget* view, QPoint from, double response) {
    if (!entrancePlays(view))
        return;
    auto* effect = new ScaleEffect(QPointF(0.5, 0.5), view);
    playEntrance(view, effect, response, [effect, from](double progress) {
        // With `from` at (0, 20), a progress of 0.25 leaves an offset of (0, 15).
        effect->setOffset(QPointF(from) * (1 - progress));
        effect->setOpacity(progress);
    });
}

void leave(QWidget* view, QPoint travel, double response) {
    if (!plays(view) || !view->parentWidget() || view->size().isEmpty())
        return;
    // A child of the view's parent, so it outlives the view but not the parent.
    auto* picture = new LeavingPicture(view->grab(), view->parentWidget());
    const QPoint start = view->pos();
    picture->setGeometry(QRect(start, view->size()));
    // A child added to a parent already on screen stays hidden until shown.
    picture->show();
    picture->raise();
    QVariantAnimation* animation = spring(picture, response);
    QObject::connect(animation, &QVariantAnimation::valueChanged, picture, [picture, start, travel](const QVariant& v) {
        const double t = v.toDouble();
        // Measured from the start each time, so rounding does not add up: a travel of 15 at t =
        // 0.5 moves 8.
        picture->move(start + QPoint(int(std::lround(travel.x() * t)), int(std::lround(travel.y() * t))));
        picture->setOpacity(1 - t);
    });
    // Deferred, because the picture owns the animation that is sending this signal.
    QObject::connect(animation, &QAbstractAnimation::finished, picture, &QObject::deleteLater);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool isEntering(const QWidget* view) {
    return view && view->graphicsEffect() && view->graphicsEffect()->objectName() == QLatin1String("entering");
}

} // namespace kestro::Transitions
