#include "kit/ContinuousCorners.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <functional>

namespace kestro::ContinuousCorners {

namespace {

// How far from the rectangle's corner the curve starts, in radii.
constexpr double kReach = 1.52866483;

// One corner as it runs from the top edge down the right edge of a
// rectangle's top-right corner, in radii: (distance left of the right
// edge, distance below the top edge). Each curve is a start point then
// the two control points and the end of a cubic segment.
struct Step {
    bool line;
    std::array<QPointF, 3> points;
};
constexpr std::array<Step, 5> kCorner = {{
    {false, {QPointF(1.08849323, 0), QPointF(0.86840689, 0), QPointF(0.66993427, 0.06549600)}},
    {true, {QPointF(0.63149399, 0.07491100), {}, {}}},
    {false, {QPointF(0.37282392, 0.16905899), QPointF(0.16906013, 0.37282401), QPointF(0.07491176, 0.63149399)}},
    {true, {QPointF(0.06549569, 0.66993427), {}, {}}},
    {false, {QPointF(0, 0.86840689), QPointF(0, 1.08849323), QPointF(0, kReach)}},
}};

} // namespace

QPainterPath path(const QRectF& rect, double radius) {
    QPainterPath out;
    if (rect.isEmpty())
        return out;
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2 / kReach);
    if (r <= 0) {
        out.addRect(rect);
        return out;
    }
    // The four corners clockwise from the top right; each maps the corner's
    // (in, along) offsets to a point, `in` measured along the edge before
    // the corner and `along` along the edge after it.
    const std::array<std::function<QPointF(QPointF)>, 4> corners = {
        [&](QPointF q) { return QPointF(rect.right() - q.x() * r, rect.top() + q.y() * r); },
        [&](QPointF q) { return QPointF(rect.right() - q.y() * r, rect.bottom() - q.x() * r); },
        [&](QPointF q) { return QPointF(rect.left() + q.x() * r, rect.bottom() - q.y() * r); },
        [&](QPointF q) { return QPointF(rect.left() + q.y() * r, rect.top() + q.x() * r); },
    };
    out.moveTo(rect.left() + kReach * r, rect.top());
    for (const auto& at : corners) {
        out.lineTo(at(QPointF(kReach, 0)));
        for (const Step& step : kCorner) {
            if (step.line)
                out.lineTo(at(step.points[0]));
            else
                out.cubicTo(at(step.points[0]), at(step.points[1]), at(step.points[2]));
        }
    }
    out.closeSubpath();
    return out;
}

void draw(QPainter& painter, const QRectF& rect, double radius) { painter.drawPath(path(rect, radius)); }

} // namespace kestro::ContinuousCorners
