#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

namespace kestro {

class SpaceSettingsView;
class Workspace;

// A small window that hangs beside a control, its arrow pointing at the
// control, and holds the space settings. It asks to be dismissed
// (dismissRequested) on Escape, on a press anywhere outside it, the control
// it belongs to (`owner`: the space bar, whose own button and double click
// open and close it) and the windows it opened (the colour dialog, the emoji
// picker), and when another application takes the focus.
class SpacePopover : public QWidget {
    Q_OBJECT
public:
    static constexpr int kArrowDepth = 9;
    static constexpr int kArrowWidth = 20;
    static constexpr double kRadius = 12;

    SpacePopover(Workspace& workspace, const QString& folder, bool dark, QWidget* anchor, QWidget* owner);
    ~SpacePopover() override;

    SpaceSettingsView* settings() const { return m_settings; }
    // The scheme it is drawn in; a new one redraws it while it is open.
    bool isDark() const { return m_dark; }
    void setDark(bool dark);
    // Places it beside the anchor, on the anchor's screen, and shows it.
    void popUp();
    void place();
    // The outline: the rounded body and, on the side toward the anchor, the
    // arrow whose tip lies at `tipY`.
    static QPainterPath outline(const QSize& size, bool arrowOnLeft, double tipY);
    bool arrowOnLeft() const { return m_arrowOnLeft; }
    double arrowTipY() const { return m_tipY; }

Q_SIGNALS:
    void dismissRequested();

protected:
    // Filters the whole application: a press in any other window of ours
    // dismisses the popover, and it follows its anchor's window about.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool owns(const QWidget* widget) const;
    void setArrow(bool onLeft, double tipY);

    Workspace& m_workspace;
    QString m_folder;
    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_owner;
    SpaceSettingsView* m_settings;
    bool m_dark;
    bool m_arrowOnLeft = true;
    double m_tipY = 0;
};

} // namespace kestro
