#pragma once

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;
class QVariantAnimation;

namespace kestro {

class EditorTab;
class SplitToggle;
class Workspace;

// The 38-pixel strip over the editor panes: the workspace's tabs in order,
// then the new-tab button, scrolling sideways without scroll bars (the wheel
// scrolls it), with the split toggle fixed at the right end. Activating a
// tab brings it into view.
class TabBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 38;
    // The spring tabs come and go on.
    static constexpr double kTabResponse = 0.32;

    explicit TabBar(Workspace& workspace, QWidget* parent = nullptr);

    QList<EditorTab*> tabs() const;
    EditorTab* tab(const QUuid& id) const { return m_items.value(id); }
    QWidget* newTabButton() const { return m_newTab; }
    SplitToggle* splitToggle() const { return m_toggle; }
    QScrollArea* scrollArea() const { return m_scroll; }
    int scrollOffset() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void scrollToActive();

    Workspace& m_workspace;
    QScrollArea* m_scroll;
    QWidget* m_strip;
    QHBoxLayout* m_row;
    QWidget* m_newTab;
    SplitToggle* m_toggle;
    QHash<QUuid, EditorTab*> m_items;
    QPointer<QVariantAnimation> m_scrolling;
    bool m_built = false;
};

} // namespace kestro
