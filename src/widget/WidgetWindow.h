#pragma once

#include "widget/ProjectsTimeline.h"
#include "widget/WidgetPainter.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace kestro::Widget {

class WidgetWindow;

// A row of the widget (or the whole small widget): it draws nothing itself,
// carries the row's link and accessible name, and opens the link on a
// click. A press that moves drags the widget instead.
class WidgetRow : public QAbstractButton {
    Q_OBJECT
public:
    WidgetRow(const Hit& hit, WidgetWindow* window);
    const QUrl& link() const { return m_link; }

protected:
    void paintEvent(QPaintEvent*) override {}
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QUrl m_link;
    WidgetWindow* m_window;
    bool m_dragging = false;
};

// The desktop widget: a small frameless window below the others, on every
// desktop and out of the task bar, that draws the timeline's entry in one
// family. The user drags it anywhere; its place is kept in the widget's own
// settings domain, per family.
class WidgetWindow : public QWidget {
    Q_OBJECT
public:
    // `open` carries a clicked row's link out (LinkHandOff by default).
    WidgetWindow(ProjectsTimeline& timeline, Family family, std::function<void(const QUrl&)> open = {},
                 QWidget* parent = nullptr);

    Family family() const { return m_family; }
    const QList<Hit>& hits() const { return m_hits; }
    QList<WidgetRow*> rows() const { return m_rows; }

    // Dragging, by the window itself or by a row.
    void beginDrag(const QPointF& global);
    bool dragTo(const QPointF& global);
    void endDrag();
    void openLink(const QUrl& link);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void keepBelowOnEveryDesktop();

    ProjectsTimeline& m_timeline;
    Family m_family;
    std::function<void(const QUrl&)> m_open;
    QList<Hit> m_hits;
    QList<WidgetRow*> m_rows;
    QPointF m_pressGlobal;
    QPoint m_pressPlace;
    bool m_pressed = false;
    bool m_moved = false;
};

} // namespace kestro::Widget
