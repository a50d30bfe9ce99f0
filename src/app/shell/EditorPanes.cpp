#include "app/shell/EditorPanes.h"

#include "app/Workspace.h"
#include "app/shell/SplitDivider.h"
#include "app/shell/TabScreen.h"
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

EditorPanes::EditorPanes(Workspace& workspace, Opener::Function open, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_open(std::move(open)), m_shown(workspace.splitFraction()) {
    setObjectName(QStringLiteral("editorPanes"));
    m_divider = new SplitDivider(workspace, this);
    m_divider->hide();
    connect(&workspace, &Workspace::activeTabIDChanged, this, &EditorPanes::rebuild);
    connect(&workspace, &Workspace::splitTabIDChanged, this, &EditorPanes::rebuild);
    connect(&workspace, &Workspace::tabsChanged, this, &EditorPanes::rebuild);
    connect(&workspace, &Workspace::splitFractionChanged, this, &EditorPanes::fractionChanged);
    rebuild();
}

EditorPanes::~EditorPanes() {
    // The screens go before the workspace's tabs might.
    delete m_left;
    delete m_right;
}

void EditorPanes::rebuild() {
    const auto active = m_workspace.activeTab();
    const auto split = active ? m_workspace.splitTab() : std::nullopt;
    // A screen belongs to one tab: another tab gets a new one. Every screen
    // that goes, goes before any is made, so a page is never in two views
    // at once (as when the split tab moves over to the left).
    const auto keeps = [](const QPointer<TabScreen>& pane, const std::optional<WorkspaceTab>& tab) {
        return pane && tab && pane->id() == tab->id();
    };
    const auto make = [this](QPointer<TabScreen>& pane, const std::optional<WorkspaceTab>& tab) {
        if (pane || !tab)
            return;
        pane = new TabScreen(*tab, m_open, this);
        pane->show();
    };
    const bool opening = !m_right && split;
    if (m_right && !split)
        // The right pane leaves toward the trailing edge, fading.
        Transitions::leave(m_right, QPoint(m_right->width(), 0), kPaneResponse);
    if (!keeps(m_left, active))
        delete m_left;
    if (!keeps(m_right, split))
        delete m_right;
    make(m_left, active);
    make(m_right, split);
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
    const double target = m_workspace.splitFraction();
    if (m_animation)
        m_animation->stop();
    const auto animation = Motion::currentAnimation();
    if (!animation || !isVisible() || !m_right) {
        m_shown = target;
        layOut();
        return;
    }
    auto* move = new QVariantAnimation(this);
    move->setDuration(animation->durationMs);
    move->setEasingCurve(animation->easing);
    move->setStartValue(m_shown);
    move->setEndValue(target);
    connect(move, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shown = value.toDouble();
        layOut();
    });
    m_animation = move;
    move->start(QAbstractAnimation::DeleteWhenStopped);
}

void EditorPanes::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

void EditorPanes::layOut() {
    const bool split = m_right != nullptr;
    const Widths w = widths(m_shown, width(), split);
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
