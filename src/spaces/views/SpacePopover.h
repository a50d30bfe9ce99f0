#pragma once

#include <QPointer>
#include <QWidget>

namespace kestro {

class SpaceSettingsView;
class Workspace;

// A small window that hangs beside a control and holds the space settings.
// It asks to be dismissed (dismissRequested) on Escape and on a press
// anywhere outside it, the control it belongs to (`owner`: the space bar,
// whose own button and double click open and close it) and the windows it
// opened (the colour dialog, the emoji picker).
class SpacePopover : public QWidget {
    Q_OBJECT
public:
    SpacePopover(Workspace& workspace, const QString& folder, bool dark, QWidget* anchor, QWidget* owner);
    ~SpacePopover() override;

    SpaceSettingsView* settings() const { return m_settings; }
    // Places it beside the anchor, on the anchor's screen, and shows it.
    void popUp();
    void place();

Q_SIGNALS:
    void dismissRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool owns(const QWidget* widget) const;

    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_owner;
    SpaceSettingsView* m_settings;
    bool m_dark;
};

} // namespace kestro
