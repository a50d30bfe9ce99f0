#pragma once

#include "kit/SeamHandle.h"

#include <optional>

namespace kestro {

class OpenTabs;

// The seam between the two panes of the split view: a 7-pixel strip that
// moves the tabs' split fraction while dragged (the tabs clamp it), and
// puts it back to the middle on a double click. Hovered or dragged, its line
// widens and takes the tint.
class SplitDivider : public SeamHandle {
    Q_OBJECT
public:
    static constexpr int kWidth = 7;

    explicit SplitDivider(OpenTabs& tabs, QWidget* parent = nullptr);

    // The editor area's width, against which drags are measured.
    void setTotalWidth(double width) { setTotalLength(width); }
    // The fraction a drag that began at `start` and moved `dx` asks for
    // (unclamped); none while the area has no width.
    static std::optional<double> dragFraction(double start, double dx, double totalWidth);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    double fraction() const override;
    void setFraction(double fraction) override;
    std::optional<double> fractionFor(double start, double delta) const override;

private:
    OpenTabs& m_tabs;
};

} // namespace kestro
