#include "app/shell/SplitDivider.h"

#include "app/OpenTabs.h"
#include "kit/Shades.h"

#include <QEvent>
#include <QPainter>

namespace kestro {

SplitDivider::SplitDivider(OpenTabs& tabs, QWidget* parent)
    : SeamHandle(Qt::Horizontal, QStringLiteral("drag split seam"), parent), m_tabs(tabs) {
    setObjectName(QStringLiteral("splitDivider"));
    setAccessibleName(QStringLiteral("Resize split view"));
    setFixedWidth(kWidth);
    // Moves without a button reach the seam too: they end a drag whose
    // release went elsewhere.
    setMouseTracking(true);
}

std::optional<double> SplitDivider::dragFraction(double start, double dx, double totalWidth) {
    if (!(totalWidth > 0))
        return std::nullopt;
    return start + dx / totalWidth;
}

double SplitDivider::fraction() const { return m_tabs.splitFraction(); }
void SplitDivider::setFraction(double fraction) { m_tabs.setSplitFraction(fraction); }
std::optional<double> SplitDivider::fractionFor(double start, double delta) const {
    return dragFraction(start, delta, totalLength());
}

void SplitDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Shades::textBackground(this));
    const double line = lineThickness();
    p.fillRect(QRectF((width() - line) / 2.0, 0, line, height()), lineColour(Shades::separator(this), Shades::tint(this)));
}

bool SplitDivider::event(QEvent* event) {
    // Losing the window ends a drag the system took over.
    if (event->type() == QEvent::WindowDeactivate)
        cancelDrag();
    return SeamHandle::event(event);
}

} // namespace kestro
