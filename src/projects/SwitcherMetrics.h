#pragma once

#include <QSizeF>

#include <optional>

namespace kestro {

// The switcher's layout, in device-independent pixels: the tiles sit in one
// row from `padding` off the panel's left edge, each `cell` wide and
// `spacing` apart, with the name line below them. Every length but
// `nameHeight` shrinks together when the panel would not fit the screen.
struct SwitcherMetrics {
    double icon = 88;
    double cell = 112;
    double spacing = 6;
    double padding = 20;
    double nameHeight = 30;

    // The metrics for `count` items (at least 1) on a screen whose usable
    // area is `visibleWidth` wide: the base metrics while the panel fits
    // with 40 to spare on each side, else shrunk to fit, but never below
    // 0.4 of the base (the panel then grows past the screen's edges).
    static SwitcherMetrics scaled(double visibleWidth, int count);

    // The factor these metrics stand at against the base metrics.
    double scale() const { return icon / 88; }
    // The panel that holds `count` tiles (at least 1).
    QSizeF panelSize(int count) const;
    // The tile under a point `x` from the panel's left edge: each tile's
    // zone is its cell widened by half the gap on either side. None beyond
    // the first and last zones.
    std::optional<int> tileAt(double x, int count) const;

    bool operator==(const SwitcherMetrics&) const = default;
};

} // namespace kestro
