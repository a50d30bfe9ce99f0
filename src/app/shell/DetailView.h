#pragma once

#include "kit/Motion.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedWidget;

namespace kestro {

class Follower;
class PanelDivider;
class Workspace;

// The editor area and the console stacked in one frame: the editor (tab bar
// over the editor panes, or a placeholder when no tab is open) behind, the
// console (the seam over the terminal panel view) in front, sliding up over
// the editor from below the card's bottom edge. The editor changes its height
// only where the console covers it, once per change of the console's state.
class DetailView : public QWidget {
    Q_OBJECT
public:
    // The share of the area the editor gets; a larger value takes room from it.
    enum class EditorLayout { full = 0, shared = 1, hidden = 2 };

    using Factory = std::function<QWidget*(QWidget* parent)>;
    struct Views {
        Factory editorArea;     // tab bar over editor panes, shown while a tab is active
        Factory folderOverview; // no tab, a folder open
        Factory welcome;        // no tab, no folder
        Factory console;        // the terminal panel view; made again when remounted
    };

    DetailView(Workspace& workspace, Views views, QWidget* parent = nullptr);

    // The layout the console's state calls for.
    static EditorLayout target(bool consoleVisible, bool tabActive, bool consoleMaximized);
    EditorLayout target() const;
    // The editor's height in an area `height` high with the seam at `fraction`.
    static double editorHeight(double fraction, double height);

    // The layout in force (the editor follows it, not the target).
    EditorLayout editorLayout() const { return m_editorLayout.value_or(target()); }
    bool isSeamShown() const;
    QWidget* editorLayer() const;
    QWidget* consoleLayer() const { return m_consoleLayer; }
    PanelDivider* divider() const { return m_divider; }

Q_SIGNALS:
    // The editor layer changed its height (once per settle).
    void editorResized();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // A change of the console's state, and the animation and motion label
    // of its move when it moves animated.
    void consoleStateChanged(const std::optional<MotionAnimation>& animation = std::nullopt,
                             const QString& label = {});
    void settleEditor();
    void mountConsole();
    void showEditorPage();
    // The editor layer's page `made` by `factory`, made and added now if it
    // has not been yet.
    QWidget* page(QWidget*& made, const Factory& factory);
    void layOut(const std::optional<MotionAnimation>& animation = std::nullopt, const QString& label = {});

    Workspace& m_workspace;
    Views m_views;
    std::optional<EditorLayout> m_editorLayout;
    EditorLayout m_lastTarget;
    int m_settleGeneration = 0;
    QStackedWidget* m_editor;
    QWidget* m_editorArea = nullptr;
    QWidget* m_folderOverview = nullptr;
    QWidget* m_welcome = nullptr;
    QWidget* m_consoleLayer;
    PanelDivider* m_divider;
    QPointer<QWidget> m_consoleView;
    // Whether the window's last focus was in the editor layer.
    bool m_editorHadFocus = false;
    // The console layer's rectangle.
    Follower* m_console;
};

// The rounded card around the detail area: clipped to 12-pixel corners,
// filled with the text background and edged with a faint line.
class SpaceCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 12;
    SpaceCard(QWidget* content, QWidget* parent = nullptr);
    // The card's padding: 10 on the trailing and bottom edges, 2 on the
    // leading edge beside the sidebar and 10 without it, none on top.
    static QMargins padding(bool sidebarVisible);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_content;
    QWidget* m_edge;
};

} // namespace kestro
