#include "app/shell/EditorPanes.h"

#include "app/OpenTabs.h"
#include "app/shell/SplitDivider.h"
#include "app/shell/TabScreen.h"
#include "kit/Follower.h"
#include "kit/Motion.h"
#include "kit/Transitions.h"
#include "platform/Appearance.h"

#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace kestro {

EditorPanes::Widths EditorPanes::widths(double fraction, double width, bool split) {
    width = std::max(0.0, width);
    if (!split)
        return {width, 0, 0};
    const double seam = SplitDivider::kWidth;
    const double left = std::max(0.0, fraction * width - seam / 2);
    return {left, seam, std::max(0.0, width - left - seam)};
}

EditorPanes::EditorPanes(OpenTabs& tabs, Opener::Function open, QWidget* parent,
                         std::function<QString()> projectFolder)
    : QWidget(parent), m_tabs(tabs), m_open(std::move(open)), m_projectFolder(std::move(projectFolder)) {
    setObjectName(QStringLiteral("editorPanes"));
    m_shown = new Follower(this, tabs.splitFraction(), [this](const QVariant&) { layOut(); });
    m_divider = new SplitDivider(tabs, this);
    m_divider->hide();
    connect(&tabs, &OpenTabs::activeTabIDChanged, this, &EditorPanes::rebuild);
    connect(&tabs, &OpenTabs::splitTabIDChanged, this, &EditorPanes::rebuild);
    // A tab that goes takes its screen along (the active and split ids
    // follow right after, or, at quit, do not).
    connect(&tabs, &OpenTabs::removed, this, [this](int, const QUuid& id) {
        if (m_screens.contains(id))
            rebuild();
    });
    connect(&tabs, &OpenTabs::splitFractionChanged, this, &EditorPanes::fractionChanged);
    rebuild();
}

EditorPanes::~EditorPanes() {
    // The screens go before the workspace's tabs might.
    qDeleteAll(m_screens);
}

TabScreen* EditorPanes::screenFor(const WorkspaceTab& tab) {
    TabScreen*& screen = m_screens[tab.id()];
    if (!screen)
        screen = new TabScreen(tab, m_open, this, m_projectFolder);
    return screen;
}

void EditorPanes::rebuild() {
    // The screens of tabs that closed go first, so a closed tab's document
    // or page never outlives its tab in a hidden view.
    for (auto it = m_screens.begin(); it != m_screens.end();) {
        if (m_tabs.tab(it.key())) {
            ++it;
            continue;
        }
        delete it.value();
        it = m_screens.erase(it);
    }
    const auto active = m_tabs.activeTab();
    const auto split = active ? m_tabs.splitTab() : std::nullopt;
    TabScreen* left = active ? screenFor(*active) : nullptr;
    TabScreen* right = split ? screenFor(*split) : nullptr;
    const bool opening = !m_right && right;
    if (m_right && !right && m_right != left)
        // The right pane leaves toward the trailing edge, fading.
        Transitions::leave(m_right, QPoint(m_right->width(), 0), kPaneResponse);
    m_left = left;
    m_right = right;
    // A screen is shown before another hides, so the keyboard focus never
    // falls out of the editor area on the way.
    for (TabScreen* screen : {left, right})
        if (screen)
            screen->show();
    for (TabScreen* screen : std::as_const(m_screens))
        if (screen != left && screen != right)
            screen->hide();
    if (opening)
        slideIn();
    m_divider->setVisible(m_right != nullptr);
    m_divider->raise();
    layOut();
}

void EditorPanes::slideIn() {
    // The right pane comes in from the trailing edge.
    if (m_entering)
        m_entering->stop();
    if (Appearance::shared().reduceMotion() || !isVisible())
        return;
    auto* enter = new QVariantAnimation(this);
    enter->setDuration(320);
    enter->setEasingCurve(QEasingCurve::OutCubic);
    enter->setStartValue(1.0);
    enter->setEndValue(0.0);
    connect(enter, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_entry = value.toDouble();
        layOut();
    });
    connect(enter, &QAbstractAnimation::finished, this, [this] {
        m_entry = 0;
        layOut();
    });
    m_entering = enter;
    enter->start(QAbstractAnimation::DeleteWhenStopped);
}

void EditorPanes::fractionChanged() {
    // A double click on the seam eases the panes back to the middle; a drag
    // moves them at once.
    const bool centring = m_right && m_divider->isCentring();
    m_shown->moveTo(m_tabs.splitFraction(), centring ? std::optional(MotionAnimation{SeamHandle::kCentringMs}) : std::nullopt);
}

double EditorPanes::shownFraction() const { return m_shown->value().toDouble(); }

void EditorPanes::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

void EditorPanes::layOut() {
    const bool split = m_right != nullptr;
    const Widths w = widths(shownFraction(), width(), split);
    const int h = height();
    const int left = int(std::lround(w.left));
    if (m_left)
        m_left->setGeometry(0, 0, left, h);
    m_divider->setTotalWidth(width());
    if (split) {
        m_divider->setGeometry(left, 0, SplitDivider::kWidth, h);
        const int rightWidth = std::max(0, width() - left - SplitDivider::kWidth);
        const int offset = int(std::lround(m_entry * rightWidth));
        m_right->setGeometry(left + SplitDivider::kWidth + offset, 0, rightWidth, h);
    }
}

} // namespace kestro
