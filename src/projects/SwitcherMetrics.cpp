/*
 * Fits a row of tiles to the screen width and maps a horizontal position back to a tile.
 */
#include "projects/SwitcherMetrics.h"

#include <algorithm>
#include <cmath>

namespace kestro {

SwitcherMetrics SwitcherMetrics::scaled(double visibleWidth, int count) {
    const SwitcherMetrics base;
    const int n = std::max(count, 1);
    const double available = visibleWidth - 80;
    // Ten tiles need 1120 + 40 + 54 = 1214; on a width of 1000, 920 is available, so the factor is
    // about 0.76.
    const double natural = base.cell * n + 2 * base.padding + base.spacing * (n - 1);
    double s = available / natural;
    s = s >= 1 ? 1 : std::max(s, 0.4);
    return {base.icon * s, base.cell * s, base.spacing * s, base.padding * s, base.nameHeight};
}

QSizeF SwitcherMetrics::panelSize(int count) const {
    const int n = std::max(count, 1);
    return {2 * padding + n * cell + (n - 1) * spacing, nameHeight + cell + 1.6 * padding};
}

std::optional<int> SwitcherMetrics::tileAt(double x, int count) const {
    if (count <= 0 || cell <= 0)
        return std::nullopt;
    const double local = x - padding;
    if (local < -spacing / 2 || local >= count * (cell + spacing) - spacing / 2)
        return std::nullopt;
    // Shifting by half a gap centres each zone: with base metrics, x = 134 gives tile 0 and x =
    // 135 tile 1.
    const int index = int(std::floor((local + spacing / 2) / (cell + spacing)));
    return std::clamp(index, 0, count - 1);
}

} // namespace kestro
