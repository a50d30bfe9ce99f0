#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace kestro {

class Workspace;

// The small button that shows and hides the sidebar. It stands in the title
// row while the sidebar is hidden and in the sidebar column while it is shown.
class SidebarToggle : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSize = 28;
    explicit SidebarToggle(Workspace& workspace, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Workspace& m_workspace;
};

// The 52-pixel band at the top of a project window: the project's name, its
// space icon and the folder's context menu; while the sidebar is hidden, also
// the room for the window's buttons, the sidebar toggle and the attention pill.
class TitleRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 52;
    static constexpr int kButtonRoom = 78;
    // The room the window's menu button takes at the band's right end.
    static constexpr int kMenuButtonRoom = 38;

    using Factory = std::function<QWidget*(QWidget* parent)>;
    // `spaceIcon` is the view the row places (may be null); the row takes it
    // over. `makePill` makes a fresh attention pill each time the sidebar
    // hides; the pill goes when the sidebar shows.
    TitleRow(Workspace& workspace, QWidget* spaceIcon, Factory makePill, QWidget* parent = nullptr);

    // The project's name as the row shows it.
    QString projectName() const;
    QWidget* attentionPill() const { return m_pill; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void refresh();

    Workspace& m_workspace;
    QWidget* m_room;
    SidebarToggle* m_toggle;
    QWidget* m_toggleBox;
    class ProjectNameLabel* m_name;
    Factory m_makePill;
    QPointer<QWidget> m_pill;
};

} // namespace kestro
