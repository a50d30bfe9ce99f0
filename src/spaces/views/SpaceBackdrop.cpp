#include "spaces/views/SpaceBackdrop.h"

#include "kit/ContinuousCorners.h"
#include "kit/Spring.h"
#include "kit/WindowAppearance.h"
#include "platform/Appearance.h"
#include "platform/ColorMath.h"
#include "spaces/views/Grain.h"

#include <QLinearGradient>

#include <algorithm>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace kestro {

namespace {

SpaceBackdrop::Look mix(const SpaceBackdrop::Look& from, const SpaceBackdrop::Look& to, double f) {
    SpaceBackdrop::Look out;
    for (size_t i = 0; i < out.stops.size(); ++i)
        out.stops[i] = ColorMath::blend(from.stops[i], to.stops[i], f);
    out.grain = from.grain + (to.grain - from.grain) * f;
    return out;
}

} // namespace

SpaceBackdrop::SpaceBackdrop(const SpaceTheme& space, QWidget* parent)
    : QWidget(parent), m_space(space), m_animation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("spaceBackdrop"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    Spring::apply(*m_animation, kResponse);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_shown = mix(m_from, m_target, v.toDouble());
        updateUncovered();
    });
    connect(&Appearance::shared(), &Appearance::changed, this, [this] { retarget(false); });
    retarget(false);
}

SpaceBackdrop::Look SpaceBackdrop::look(const SpaceTheme& space, bool dark) {
    return Look{{space.frameColor(dark, dark ? 0.05 : 0.02).toRgb(), space.frameColor(dark, 0).toRgb(),
                 space.frameColor(dark, dark ? -0.03 : -0.04).toRgb()},
                space.grain};
}

SidebarInk::Backdrop SpaceBackdrop::inkBackdrop(const SpaceTheme& space, bool dark) {
    const Look shown = look(space, dark);
    const auto [darkest, lightest] = std::minmax_element(
        shown.stops.begin(), shown.stops.end(), [](const QColor& a, const QColor& b) {
            return ColorMath::relativeLuminance(a) < ColorMath::relativeLuminance(b);
        });
    // Nearly every speck of the grain is at most 40/255 white; the few
    // brighter ones are single pixels no text stroke sits on.
    QColor speck(Qt::white);
    speck.setAlphaF(float(std::min(1.0, Grain::strength(shown.grain, dark) * 40 / 255)));
    return {ColorMath::over(speck, *lightest), *darkest};
}

void SpaceBackdrop::setSpace(const SpaceTheme& space) {
    if (space == m_space)
        return;
    m_space = space;
    retarget(true);
}

void SpaceBackdrop::setResponse(double response) { Spring::apply(*m_animation, response); }

void SpaceBackdrop::setCornerRadius(double radius) {
    m_radius = radius;
    setAttribute(Qt::WA_OpaquePaintEvent, radius <= 0);
    update();
}

void SpaceBackdrop::setDark(std::optional<bool> dark) {
    if (dark == m_dark)
        return;
    m_dark = dark;
    retarget(false);
}

bool SpaceBackdrop::isDrawnDark() const { return m_dark.value_or(WindowAppearance::isDark(this)); }

bool SpaceBackdrop::isAnimating() const { return m_animation->state() == QAbstractAnimation::Running; }

void SpaceBackdrop::retarget(bool animated) {
    const Look target = look(m_space, isDrawnDark());
    if (target == m_target && (animated || !isAnimating()))
        return;
    m_target = target;
    m_animation->stop();
    if (animated) {
        // From what is on screen now, so a change during a change glides on.
        m_from = m_shown;
        m_animation->start();
    } else {
        m_shown = m_target;
    }
    updateUncovered();
}

QRegion SpaceBackdrop::uncoveredRegion() const {
    // What lies over the backdrop is repainted with it; a sibling that
    // paints every pixel of its shape (the content card) hides it, and is
    // left alone.
    QRegion region(rect());
    const QWidget* parent = parentWidget();
    if (!parent)
        return region;
    const QObjectList& siblings = parent->children();
    for (qsizetype i = siblings.indexOf(const_cast<SpaceBackdrop*>(this)) + 1; i < siblings.size(); ++i) {
        const auto* w = qobject_cast<const QWidget*>(siblings.at(i));
        if (!w || w->isWindow() || !w->isVisible() || !w->testAttribute(Qt::WA_OpaquePaintEvent))
            continue;
        const QRegion shape = w->mask().isEmpty() ? QRegion(w->rect()) : w->mask();
        region -= shape.translated(w->pos() - pos());
    }
    return region;
}

void SpaceBackdrop::updateUncovered() { update(uncoveredRegion()); }

void SpaceBackdrop::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r = rect();
    QLinearGradient gradient(0, 0, 1, 1);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, m_shown.stops[0]);
    gradient.setColorAt(0.5, m_shown.stops[1]);
    gradient.setColorAt(1, m_shown.stops[2]);
    if (m_radius > 0) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipPath(ContinuousCorners::path(r, m_radius));
    }
    p.fillRect(r, gradient);
    Grain::paint(p, r, m_shown.grain, isDrawnDark());
}

} // namespace kestro
