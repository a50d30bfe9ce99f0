#pragma once

#include "kit/SeamDrag.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace kestro {

class TerminalPanel;

// The seam between the editor and the console: a 7-pixel strip that shares
// the detail area's height between them by dragging, and splits it evenly on
// a double click. It moves the console's editor fraction.
class PanelDivider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 7;
    static constexpr double kMinimumFraction = 0.15;
    static constexpr double kMaximumFraction = 0.85;

    explicit PanelDivider(TerminalPanel& panel, QWidget* parent = nullptr);
    ~PanelDivider() override;

    // The detail area's height, against which drags are measured.
    void setTotalHeight(double height) { m_totalHeight = height; }
    // The fraction a drag that began at `start` and moved `dy` gives; none
    // while the area has no height.
    static std::optional<double> dragFraction(double start, double dy, double totalHeight);

    bool isActive() const { return m_hovering || m_drag.isDragging(); }
    void cancelDrag();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void stop();

    TerminalPanel& m_panel;
    double m_totalHeight = 0;
    bool m_hovering = false;
    SeamDrag m_drag{QStringLiteral("drag console seam")};
};

} // namespace kestro
