#include "kit/SeamDrag.h"

#include <cmath>

namespace kestro {

std::optional<SeamDrag::Step> SeamDrag::move(double position, const std::function<double()>& current) {
    if (!m_press)
        return std::nullopt;
    const double delta = position - *m_press;
    if (!m_start && std::abs(delta) < 1)
        return std::nullopt;
    m_hold.begin(m_label);
    if (!m_start)
        m_start = current();
    return Step{*m_start, delta};
}

bool SeamDrag::stop() {
    const bool wasDragging = m_start.has_value();
    m_press.reset();
    m_start.reset();
    m_hold.end();
    return wasDragging;
}

} // namespace kestro
