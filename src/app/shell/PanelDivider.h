#pragma once

#include "kit/SeamHandle.h"

#include <optional>

namespace kestro {

class TerminalPanel;

// The seam between the editor and the console: a 7-pixel strip that shares
// the detail area's height between them by dragging, and splits it evenly on
// a double click. It moves the console's editor fraction.
class PanelDivider : public SeamHandle {
    Q_OBJECT
public:
    static constexpr int kHeight = 7;
    static constexpr double kMinimumFraction = 0.15;
    static constexpr double kMaximumFraction = 0.85;

    explicit PanelDivider(TerminalPanel& panel, QWidget* parent = nullptr);

    // The detail area's height, against which drags are measured.
    void setTotalHeight(double height) { setTotalLength(height); }
    // The fraction a drag that began at `start` and moved `dy` gives; none
    // while the area has no height.
    static std::optional<double> dragFraction(double start, double dy, double totalHeight);

protected:
    void paintEvent(QPaintEvent* event) override;
    double fraction() const override;
    void setFraction(double fraction) override;
    std::optional<double> fractionFor(double start, double delta) const override;

private:
    TerminalPanel& m_panel;
};

} // namespace kestro
