#pragma once

#include "kit/ResizeHold.h"

#include <QString>

#include <functional>
#include <optional>

namespace kestro {

// A press-and-drag of a seam along one axis: nothing moves until the pointer
// has gone a whole pixel; from then on a motion named `label` stays open,
// so terminal grids hold still, and the value the drag started from is kept.
class SeamDrag {
public:
    explicit SeamDrag(QString label) : m_label(std::move(label)) {}
    ~SeamDrag() { m_hold.end(); }

    struct Step {
        double start; // the value when the drag began
        double delta; // how far the pointer has gone since the press
    };

    void press(double position) { m_press = position; }
    // The step to apply, reading the starting value once with `current`;
    // none before a press or within the first pixel.
    std::optional<Step> move(double position, const std::function<double()>& current);
    // Ends the press and the drag; true when a drag was under way.
    bool stop();

    bool isDragging() const { return m_start.has_value(); }

private:
    QString m_label;
    ResizeHold m_hold;
    std::optional<double> m_press;
    std::optional<double> m_start;
};

} // namespace kestro
