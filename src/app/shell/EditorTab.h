#pragma once

#include "app/WorkspaceTab.h"

#include <QWidget>

class QAbstractButton;
class QMenu;
class QTimer;

namespace kestro {

class OpenTabs;
class ProjectTree;
class SpringValue;

// One tab of the tab bar: the kind's icon (a spinner while a page loads),
// the title, a mark on the split tab, and the trailing control: the close
// button while active, split or hovered, else the dot of unsaved changes.
// A click activates and focuses the tab; its menu closes, splits, reveals
// and copies. Screen readers see one button, selected while active or split.
class EditorTab : public QWidget {
    Q_OBJECT
public:
    // What the trailing control shows.
    enum class Trailing { none, close, unsavedDot };
    static Trailing trailing(bool active, bool split, bool hovered, bool unsaved);
    // The ink of a file kind's icon (`tint`, its colour) on `behind`: fainter
    // when the tab is not `marked`, and always a glyph's contrast with it.
    static QColor kindInk(QColor tint, bool marked, const QColor& behind);

    EditorTab(OpenTabs& tabs, const ProjectTree& tree, const WorkspaceTab& tab, QWidget* parent = nullptr);

    const WorkspaceTab& tab() const { return m_tab; }
    QString title() const;
    QString helpText() const;
    QString symbol() const;
    bool isActive() const;
    bool isSplit() const;
    bool isHovering() const { return m_hovering; }
    // How far the hover highlight has come in, 0 to 1.
    double hoverLevel() const;
    bool hasUnsavedChanges() const;
    bool showsSpinner() const;
    Trailing trailing() const;
    QAbstractButton* closeButton() const { return m_close; }
    // The context menu, made for the tab's state now; the caller owns it.
    QMenu* makeMenu();
    QSize sizeHint() const override;

    // The title's widest extent before it is cut.
    static constexpr int kMaxTitleWidth = 200;

public Q_SLOTS:
    // What a click does: activate, then focus.
    void activateTab();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    QFont titleFont() const;
    // The room the title takes in `font`, at most kMaxTitleWidth.
    int titleWidth(const QFont& font, const QString& title) const;

    OpenTabs& m_tabs;
    const ProjectTree& m_tree;
    WorkspaceTab m_tab;
    bool m_hovering = false;
    SpringValue* m_hoverLevel;
    QAbstractButton* m_close;
    QTimer* m_spin;
    int m_spinAngle = 0;
    struct Measured {
        QString title;
        QString fontKey;
        int width = 0;
    };
    mutable Measured m_measured;
};

} // namespace kestro
