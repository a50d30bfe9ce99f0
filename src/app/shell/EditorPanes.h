#pragma once

#include "app/shell/TabScreen.h"
#include "platform/Opener.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QVariantAnimation;

namespace kestro {

class Follower;
class OpenTabs;
class SplitDivider;

// The editor area under the tab bar: the active tab's screen on the left
// and, while the split is open, the seam and the split tab's screen on the
// right, shared by the tabs' split fraction. Each open tab keeps one
// screen, made when the tab is first shown and hidden while another shows,
// so an editor keeps its caret, scroll position and colours; it goes when
// its tab closes.
class EditorPanes : public QWidget {
    Q_OBJECT
public:
    // The spring the right pane leaves on.
    static constexpr double kPaneResponse = 0.32;

    struct Widths {
        double left;
        double seam;
        double right;
    };
    // The widths of the panes in an area `width` wide: the left pane
    // max(0, fraction × width − 3.5), the seam 7, the rest on the right;
    // without a split the left pane takes it all.
    static Widths widths(double fraction, double width, bool split);

    // `projectFolder` gives the window's project folder (empty without one),
    // for the start pages of browser tabs.
    explicit EditorPanes(OpenTabs& tabs, Opener::Function open = Opener::standard(), QWidget* parent = nullptr,
                         std::function<QString()> projectFolder = {});
    ~EditorPanes() override;

    TabScreen* left() const { return m_left; }
    TabScreen* right() const { return m_right; }
    // The screen kept for a tab; none before the tab was first shown.
    TabScreen* screen(const QUuid& tab) const { return m_screens.value(tab); }
    SplitDivider* divider() const { return m_divider; }
    // The fraction the panes are laid out at now (it follows the tabs',
    // eased back to the middle after a double click on the seam).
    double shownFraction() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    TabScreen* screenFor(const WorkspaceTab& tab);
    void fractionChanged();
    void slideIn();
    void layOut();

    OpenTabs& m_tabs;
    Opener::Function m_open;
    std::function<QString()> m_projectFolder;
    QHash<QUuid, TabScreen*> m_screens;
    QPointer<TabScreen> m_left;
    QPointer<TabScreen> m_right;
    SplitDivider* m_divider;
    Follower* m_shown;
    QPointer<QVariantAnimation> m_entering;
    double m_entry = 0; // the share of its width the right pane still lies outside
};

} // namespace kestro
