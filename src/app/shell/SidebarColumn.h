#pragma once

#include "kit/SeamDrag.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVariant;

namespace kestro {

class Defaults;
class Workspace;

// The left column of a project window: a 52-pixel top strip holding the
// room for the window's buttons and the sidebar toggle, over the sidebar.
// Its width is the setting "sidebarWidth" of the window's own settings.
class SidebarColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDefaultWidth = 244;
    static constexpr double kMinimumWidth = 190;
    static constexpr double kMaximumWidth = 420;
    static constexpr int kStripHeight = 52;
    static constexpr int kButtonRoom = 78;

    // `sidebar` is the sidebar view; the column takes it over.
    SidebarColumn(Workspace& workspace, Defaults& settings, QWidget* sidebar, QWidget* parent = nullptr);

    // The stored width, or the default when none is stored or it is no number.
    static double storedWidth(const QVariant& stored);
    // The width a drag that began at `start` and moved `dx` gives.
    static double dragWidth(double start, double dx);

    double columnWidth() const { return m_width; }
    // Sets the width without storing it.
    void setColumnWidth(double width);
    // Sets the width a drag reached and stores it in the settings.
    void dragTo(double width);
    Defaults& settings() { return m_settings; }

Q_SIGNALS:
    void columnWidthChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    // Tells the sidebar's inks what they are drawn over: the space's
    // backdrop in the window's scheme.
    void refreshBackdrop();

    Workspace& m_workspace;
    Defaults& m_settings;
    double m_width;
};

// The sidebar column's trailing edge, 8 pixels wide, straddling it. Dragging
// it changes the column's width under one motion.
class SidebarEdge : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 8;
    explicit SidebarEdge(QWidget* parent = nullptr);
    ~SidebarEdge() override;

    void setColumn(SidebarColumn* column);
    bool isDragging() const { return m_drag.isDragging(); }
    // Ends a drag in progress (also when the column goes away).
    void cancelDrag();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void stop();

    QPointer<SidebarColumn> m_column;
    SeamDrag m_drag{QStringLiteral("drag sidebar")};
};

} // namespace kestro
