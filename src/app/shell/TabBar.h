#pragma once

#include "kit/KeyedChildren.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QScrollArea;
class QVariantAnimation;

namespace kestro {

class EditorTab;
class SplitToggle;
class OpenTabs;
class ProjectTree;
class SpringValue;

// The 38-pixel strip over the editor panes: the open tabs in order,
// then the new-tab button, scrolling sideways without scroll bars (the wheel
// scrolls it), with the split toggle fixed at the right end. Activating a
// tab brings it into view. When tabs come, go or change places, the others
// slide to their new places on the tabs' spring (at once under Reduce
// Motion).
class TabBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 38;
    // The spring tabs come and go on.
    static constexpr double kTabResponse = 0.32;

    TabBar(OpenTabs& tabs, const ProjectTree& tree, QWidget* parent = nullptr);

    // The tabs in tab-bar order.
    const QList<EditorTab*>& tabs() const { return m_items.ordered(); }
    EditorTab* tab(const QUuid& id) const { return m_items.value(id); }
    QWidget* newTabButton() const { return m_newTab; }
    SplitToggle* splitToggle() const { return m_toggle; }
    QScrollArea* scrollArea() const { return m_scroll; }
    int scrollOffset() const;
    // Where a tab or the new-tab button is headed in the strip; its
    // geometry is there once it has stopped sliding.
    QRect place(const QWidget* item) const;
    bool isSliding() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    // Puts the tabs and the new-tab button in a row. Items already shown
    // slide to a changed place when `slide` is set; otherwise they go there
    // at once, unless already sliding.
    void arrange(bool slide);
    void scrollToActive();

    OpenTabs& m_tabs;
    const ProjectTree& m_tree;
    QScrollArea* m_scroll;
    QWidget* m_strip;
    QWidget* m_newTab;
    SplitToggle* m_toggle;
    KeyedChildren<QUuid, EditorTab> m_items;
    // The left edge of each item in the strip, on its spring.
    QHash<const QWidget*, SpringValue*> m_x;
    QPointer<QVariantAnimation> m_scrolling;
    bool m_built = false;
};

} // namespace kestro
