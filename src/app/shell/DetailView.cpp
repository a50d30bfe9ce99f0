#include "app/shell/DetailView.h"

#include "app/Workspace.h"
#include "app/shell/PanelDivider.h"
#include "console/TerminalGroup.h"
#include "console/TerminalPanel.h"
#include "console/views/ConsoleMotion.h"
#include "kit/Follower.h"
#include "kit/Motion.h"
#include "kit/NinePatch.h"
#include "kit/WindowAppearance.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {
QWidget* make(const DetailView::Factory& factory, QWidget* parent) {
    QWidget* view = factory ? factory(parent) : nullptr;
    return view ? view : new QWidget(parent);
}
} // namespace

DetailView::DetailView(Workspace& workspace, Views views, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_views(std::move(views)) {
    setObjectName(QStringLiteral("detailView"));
    m_lastTarget = target();

    m_editor = new QStackedWidget(this);
    m_editor->setObjectName(QStringLiteral("editorLayer"));
    // Its pages are made when first shown (by showEditorPage below).

    m_consoleLayer = new QWidget(this);
    m_consoleLayer->setObjectName(QStringLiteral("consoleLayer"));
    auto* stack = new QVBoxLayout(m_consoleLayer);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_divider = new PanelDivider(workspace.terminal(), m_consoleLayer);
    stack->addWidget(m_divider);

    m_console = new Follower(this, m_consoleLayer->geometry(),
                             [this](const QVariant& rect) { m_consoleLayer->setGeometry(rect.toRect()); });

    // The console slides in and out, and grows to full height and back;
    // other changes of its place take effect at once.
    TerminalPanel& panel = workspace.terminal();
    connect(&panel, &TerminalPanel::isVisibleChanged, this, [this] {
        const bool shown = m_workspace.terminal().isVisible();
        consoleStateChanged(Motion::toggle(), shown ? QStringLiteral("⌘J show") : QStringLiteral("⌘J hide"));
    });
    connect(&panel, &TerminalPanel::isMaximizedChanged, this,
            [this] { consoleStateChanged(MotionAnimation{ConsoleMotion::kMaximizeMs}); });
    for (auto signal : {&TerminalPanel::isParkedChanged, &TerminalPanel::groupsChanged})
        connect(&panel, signal, this, [this] { consoleStateChanged(); });
    // A double click on the seam eases it back to the middle.
    connect(&panel, &TerminalPanel::editorFractionChanged, this, [this] {
        layOut(m_divider->isCentring() ? std::optional(MotionAnimation{SeamHandle::kCentringMs}) : std::nullopt);
    });
    connect(&workspace.openTabs(), &OpenTabs::activeTabIDChanged, this, [this] {
        showEditorPage();
        consoleStateChanged();
    });
    connect(&workspace.projectTree(), &ProjectTree::rootChanged, this, &DetailView::showEditorPage);
    // Where the window's keys went last: a closed tab's editor goes with
    // the focus it held, leaving the window none.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && now->window() == window())
            m_editorHadFocus = m_editor->isAncestorOf(now);
    });
    showEditorPage();
    mountConsole();
}

DetailView::EditorLayout DetailView::target(bool consoleVisible, bool tabActive, bool consoleMaximized) {
    if (!consoleVisible)
        return EditorLayout::full;
    if (!tabActive || consoleMaximized)
        return EditorLayout::hidden;
    return EditorLayout::shared;
}

DetailView::EditorLayout DetailView::target() const {
    const TerminalPanel& panel = m_workspace.terminal();
    return target(panel.isVisible(), m_workspace.openTabs().activeTabID().has_value(), panel.isMaximized());
}

double DetailView::editorHeight(double fraction, double height) {
    return std::max(0.0, fraction * height - PanelDivider::kHeight / 2.0);
}

bool DetailView::isSeamShown() const {
    return m_workspace.openTabs().activeTabID().has_value() && !m_workspace.terminal().isMaximized();
}

QWidget* DetailView::editorLayer() const { return m_editor; }

void DetailView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_editorLayout) {
        m_editorLayout = target();
        layOut();
        // A window opening with the console over the whole area (restored
        // so) gives it the keys: the window's first control would otherwise
        // be a button of the page under it, pressed by what the user types.
        TerminalPanel& panel = m_workspace.terminal();
        if (*m_editorLayout == EditorLayout::hidden && panel.isVisible()) {
            if (const TerminalPanel::GroupPtr group = panel.activeGroup())
                panel.focus(group->focusedPane());
        } else if (!m_workspace.openTabs().activeTabID()) {
            // Nor may a window opening on the folder's page give them to its
            // first control, the space settings button: a space typed there
            // opened the settings, and the rest of the line renamed the
            // project. The page itself holds them; Tab goes on to its buttons.
            m_editor->currentWidget()->setFocus(Qt::OtherFocusReason);
        }
    }
}

void DetailView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

QWidget* DetailView::page(QWidget*& made, const Factory& factory) {
    if (!made) {
        made = make(factory, m_editor);
        m_editor->addWidget(made);
    }
    return made;
}

void DetailView::showEditorPage() {
    const QWidget* focused = QApplication::focusWidget();
    const bool hadFocus = focused ? m_editor->isAncestorOf(focused) : m_editorHadFocus;
    if (m_workspace.openTabs().activeTabID())
        m_editor->setCurrentWidget(page(m_editorArea, m_views.editorArea));
    else if (m_workspace.root())
        m_editor->setCurrentWidget(page(m_folderOverview, m_views.folderOverview));
    else
        m_editor->setCurrentWidget(page(m_welcome, m_views.welcome));
    // The last tab closed with the focus in it: the console takes the whole
    // height and the focus, rather than a page it covers.
    TerminalPanel& panel = m_workspace.terminal();
    if (hadFocus && !m_workspace.openTabs().activeTabID() && panel.isVisible())
        if (const TerminalPanel::GroupPtr group = panel.activeGroup())
            panel.focus(group->focusedPane());
}

void DetailView::consoleStateChanged(const std::optional<MotionAnimation>& animation, const QString& label) {
    mountConsole();
    const EditorLayout now = target();
    const EditorLayout old = m_lastTarget;
    m_lastTarget = now;
    // The console moves first, so that its motion is open by the time the
    // editor asks when the layout settles.
    layOut(animation, label);
    if (now == old)
        return;
    const int generation = ++m_settleGeneration;
    if (old < now) {
        // The editor loses room: it keeps its size behind the console
        // until the console has grown over it.
        QPointer<DetailView> self(this);
        Motion::whenSettled([self, generation] {
            if (self && self->m_settleGeneration == generation)
                self->settleEditor();
        });
    } else {
        settleEditor();
    }
}

void DetailView::settleEditor() {
    m_editorLayout = target();
    layOut();
}

void DetailView::mountConsole() {
    const TerminalPanel& panel = m_workspace.terminal();
    const bool mounted = panel.isVisible() || !panel.groups().isEmpty() || !panel.isParked();
    if (mounted && !m_consoleView) {
        m_consoleView = make(m_views.console, m_consoleLayer);
        m_consoleLayer->layout()->addWidget(m_consoleView);
    } else if (!mounted && m_consoleView) {
        delete m_consoleView.data();
    }
    m_consoleLayer->setVisible(m_consoleView != nullptr);
}

void DetailView::layOut(const std::optional<MotionAnimation>& animation, const QString& label) {
    const TerminalPanel& panel = m_workspace.terminal();
    const int w = width();
    const int h = height();
    const int editorH = int(std::lround(editorHeight(panel.editorFraction(), h)));
    const EditorLayout inForce = editorLayout();

    const QRect editorRect(0, 0, w, inForce == EditorLayout::shared ? editorH : h);
    if (m_editor->geometry() != editorRect) {
        m_editor->setGeometry(editorRect);
        Q_EMIT editorResized();
    }
    const bool editorHidden = inForce == EditorLayout::hidden;
    m_editor->setAttribute(Qt::WA_TransparentForMouseEvents, editorHidden);

    const bool seam = isSeamShown();
    m_divider->setVisible(seam);
    m_divider->setTotalHeight(h);
    const int consoleH = seam ? h - editorH : h;
    const bool visible = panel.isVisible();
    QRect consoleRect(0, h - consoleH, w, consoleH);
    if (!visible)
        consoleRect.translate(0, consoleH);
    m_consoleLayer->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    if (panel.isParked() && !visible)
        m_consoleLayer->hide();
    else if (m_consoleView)
        m_consoleLayer->show();
    m_consoleLayer->raise();
    m_console->moveTo(consoleRect, animation, label);
}

SpaceCard::SpaceCard(QWidget* content, QWidget* parent) : QWidget(parent), m_content(content) {
    setObjectName(QStringLiteral("spaceCard"));
    // It paints all of its (masked) shape, so the backdrop's changes need
    // not repaint it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    content->setParent(this);
    // The faint edge lies over the content and takes no clicks. Its mask
    // keeps it to the rim, so repaints inside the card pass it by, and the
    // stroke is drawn from a small picture of its corners and sides.
    class Edge : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void resizeEvent(QResizeEvent* event) override {
            QWidget::resizeEvent(event);
            const int corner = int(std::ceil(kRadius)) + 1;
            const QRect all = rect();
            QRegion rim = QRegion(all).subtracted(QRegion(all.adjusted(2, 2, -2, -2)));
            for (const QPoint& at : {all.topLeft(), QPoint(all.right() + 1 - corner, 0),
                                     QPoint(0, all.bottom() + 1 - corner),
                                     QPoint(all.right() + 1 - corner, all.bottom() + 1 - corner)})
                rim += QRect(at, QSize(corner, corner));
            setMask(rim);
        }

        void paintEvent(QPaintEvent* event) override {
            QPainter p(this);
            // (The region Qt hands over is the card's dirty area, not yet
            // cut down to the rim.)
            m_stroke.paint(p, rect(), event->region() & mask());
        }

    private:
        NinePatch m_stroke{0, int(std::ceil(kRadius)) + 1, [](QPainter& p, const QRectF& r) {
                               p.setRenderHint(QPainter::Antialiasing);
                               p.setPen(QPen(QColor(255, 255, 255, 15), 1));
                               p.setBrush(Qt::NoBrush);
                               p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
                           }};
    };
    m_edge = new Edge(this);
    m_edge->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QMargins SpaceCard::padding(bool sidebarVisible) { return QMargins(sidebarVisible ? 2 : 10, 0, 10, 10); }

void SpaceCard::paintEvent(QPaintEvent*) {
    // The mask gives the rounded shape.
    QPainter p(this);
    p.fillRect(rect(), WindowAppearance::isDark(this) ? QColor(0x1e, 0x1e, 0x1e) : QColor(Qt::white));
}

void SpaceCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_content->setGeometry(rect());
    m_edge->setGeometry(rect());
    m_edge->raise();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    setMask(QRegion(clip.toFillPolygon().toPolygon()));
}

} // namespace kestro
