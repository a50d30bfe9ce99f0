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

namespace kestro::Transitions {

namespace {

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

QVariantAnimation* spring(QObject* owner, double response) {
    auto* animation = new QVariantAnimation(owner);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    Spring::apply(*animation, response);
    return animation;
}

} // namespace

void enter(QWidget* view, double fromScale, double response) {
    if (!plays(view) || (view->graphicsEffect() && !isEntering(view)))
        return;
    auto* effect = new ScaleEffect(QPointF(0, 0.5), view);
    effect->setScale(fromScale);
    effect->setOpacity(0);
    effect->setObjectName(QStringLiteral("entering"));
    view->setGraphicsEffect(effect); // replaces an entrance still running
    // The animation belongs to the view: dropping the effect as it ends
    // must not delete the animation that is ending.
    QVariantAnimation* animation = spring(view, response);
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect,
                     [effect, fromScale](const QVariant& v) {
                         const double progress = v.toDouble();
                         effect->setScale(fromScale + (1 - fromScale) * progress);
                         effect->setOpacity(progress);
                     });
    QObject::connect(animation, &QAbstractAnimation::finished, view, [view, effect = QPointer<ScaleEffect>(effect)] {
        if (effect && view->graphicsEffect() == effect)
            view->setGraphicsEffect(nullptr);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void leave(QWidget* view, QPoint travel, double response) {
    if (!plays(view) || !view->parentWidget() || view->size().isEmpty())
        return;
    auto* picture = new LeavingPicture(view->grab(), view->parentWidget());
    const QPoint start = view->pos();
    picture->setGeometry(QRect(start, view->size()));
    picture->show();
    picture->raise();
    QVariantAnimation* animation = spring(picture, response);
    QObject::connect(animation, &QVariantAnimation::valueChanged, picture, [picture, start, travel](const QVariant& v) {
        const double t = v.toDouble();
        picture->move(start + QPoint(int(std::lround(travel.x() * t)), int(std::lround(travel.y() * t))));
        picture->setOpacity(1 - t);
    });
    QObject::connect(animation, &QAbstractAnimation::finished, picture, &QObject::deleteLater);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool isEntering(const QWidget* view) {
    return view && view->graphicsEffect() && view->graphicsEffect()->objectName() == QLatin1String("entering");
}

} // namespace kestro::Transitions
