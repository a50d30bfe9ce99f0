#include "app/shell/PanelDivider.h"

#include "console/TerminalPanel.h"
#include "kit/Theme.h"
#include "kit/WindowAppearance.h"

#include <QPainter>

#include <algorithm>

namespace kestro {

PanelDivider::PanelDivider(TerminalPanel& panel, QWidget* parent)
    : SeamHandle(Qt::Vertical, QStringLiteral("drag console seam"), parent), m_panel(panel) {
    setObjectName(QStringLiteral("panelDivider"));
    setAccessibleName(QStringLiteral("Resize editor and terminal"));
    setFixedHeight(kHeight);
    // Each step lays out the editor and the console and repaints the card.
    followOncePerFrame();
}

std::optional<double> PanelDivider::dragFraction(double start, double dy, double totalHeight) {
    if (!(totalHeight > 0))
        return std::nullopt;
    return std::min(std::max(start + dy / totalHeight, kMinimumFraction), kMaximumFraction);
}

double PanelDivider::fraction() const { return m_panel.editorFraction(); }
void PanelDivider::setFraction(double fraction) { m_panel.setEditorFraction(fraction); }
std::optional<double> PanelDivider::fractionFor(double start, double delta) const {
    return dragFraction(start, delta, totalLength());
}

void PanelDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool dark = WindowAppearance::isDark(this);
    p.fillRect(rect(), Theme::Terminal::background().resolve(dark));
    const QColor idle = dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 40);
    p.fillRect(QRectF(0, 0, width(), lineThickness()), lineColour(idle, palette().color(QPalette::Highlight)));
}

} // namespace kestro
