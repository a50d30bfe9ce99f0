#pragma once

#include "kit/SeamDrag.h"

#include <QWidget>

#include <optional>

namespace kestro {

class Workspace;

// The seam between the two panes of the split view: a 7-pixel strip that
// moves the workspace's split fraction while dragged (the workspace clamps
// it), and puts it back to the middle on a double click. Hovered or dragged,
// its line widens and takes the tint.
class SplitDivider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 7;

    explicit SplitDivider(Workspace& workspace, QWidget* parent = nullptr);
    ~SplitDivider() override;

    // The editor area's width, against which drags are measured.
    void setTotalWidth(double width) { m_totalWidth = width; }
    // The fraction a drag that began at `start` and moved `dx` asks for
    // (unclamped); none while the area has no width.
    static std::optional<double> dragFraction(double start, double dx, double totalWidth);

    bool isActive() const { return m_hovering || m_drag.isDragging(); }
    bool isDragging() const { return m_drag.isDragging(); }
    // Ends a drag the system interrupted: no motion stays open.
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
    bool event(QEvent* event) override;

private:
    void stop();

    Workspace& m_workspace;
    double m_totalWidth = 0;
    bool m_hovering = false;
    SeamDrag m_drag{QStringLiteral("drag split seam")};
};

} // namespace kestro
