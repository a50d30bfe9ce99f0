// Moving panes and tabs of the console by drag and drop and the pane menu.
#include "console/TerminalPanel.h"

#include "console/ConsolePane.h"
#include "console/TerminalGroup.h"

#include <algorithm>

namespace kestro {

void TerminalPanel::move(const PanePtr& pane, const GroupPtr& target, qsizetype index) {
    if (!pane || !target)
        return;
    const GroupPtr source = group(*pane);
    if (!source || indexOf(*target) < 0)
        return;
    index = std::clamp<qsizetype>(index, 0, target->panes().size());
    if (source == target) {
        const qsizetype current = source->indexOf(pane->id());
        if (current < index)
            --index;
        if (index == current) {
            markFocused(*pane);
            return;
        }
    }
    source->detach(*pane);
    target->insert(pane, index);
    if (source->panes().isEmpty()) {
        QList<GroupPtr> groups = m_groups;
        groups.removeAll(source);
        setGroups(std::move(groups));
    }
    focus(pane);
}

void TerminalPanel::merge(const GroupPtr& source, const GroupPtr& target, qsizetype index) {
    if (!source || !target || source == target || source->id() == target->id())
        return;
    if (indexOf(*source) < 0 || indexOf(*target) < 0)
        return;
    const QList<PanePtr> panes = source->panes();
    PanePtr sourceFocus;
    if (source->focusedPaneID()) {
        const qsizetype i = source->indexOf(*source->focusedPaneID());
        if (i >= 0)
            sourceFocus = panes[i];
    }
    index = std::clamp<qsizetype>(index, 0, target->panes().size());
    QList<GroupPtr> groups = m_groups;
    groups.removeAll(source);
    setGroups(std::move(groups));
    for (qsizetype k = 0; k < panes.size(); ++k) {
        source->detach(*panes[k]);
        target->insert(panes[k], index + k);
    }
    if (sourceFocus) {
        focus(sourceFocus);
        return;
    }
    setActiveGroupID(target->id());
    if (target->focusedPaneID())
        focus(target->focusedPane());
}

void TerminalPanel::moveToNewGroup(const PanePtr& pane, std::optional<qsizetype> index) {
    if (!pane)
        return;
    const GroupPtr source = group(*pane);
    if (!source)
        return;
    if (source->panes().size() == 1) {
        moveGroup(source, index.value_or(m_groups.size()));
        return;
    }
    const auto created = std::make_shared<TerminalGroup>();
    source->detach(*pane);
    created->insert(pane, 0);
    QList<GroupPtr> groups = m_groups;
    groups.insert(std::clamp<qsizetype>(index.value_or(groups.size()), 0, groups.size()), created);
    setGroups(std::move(groups));
    setActiveGroupID(created->id());
    if (created->focusedPaneID())
        focus(created->focusedPane());
}

void TerminalPanel::moveGroup(const GroupPtr& group, qsizetype index) {
    if (!group)
        return;
    const qsizetype current = indexOf(*group);
    if (current < 0)
        return;
    index = std::clamp<qsizetype>(index, 0, m_groups.size());
    if (current < index)
        --index;
    if (index == current)
        return;
    QList<GroupPtr> groups = m_groups;
    groups.move(current, index);
    setGroups(std::move(groups));
}

} // namespace kestro
