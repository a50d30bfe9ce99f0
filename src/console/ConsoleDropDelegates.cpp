#include "console/ConsoleDropDelegates.h"

#include "console/ConsolePane.h"
#include "console/TerminalGroup.h"

namespace kestro {

namespace {

using Target = ConsoleDrag::Target;

qsizetype offset(DropEdge edge) { return edge == DropEdge::leading ? 0 : 1; }

// Clears the highlight only when this area set it; a target another area
// has set meanwhile stays.
void clearIf(ConsoleDrag& drag, Target::Kind kind, const QUuid& id = {}) {
    const auto& target = drag.target();
    if (target && target->kind == kind && target->id == id)
        drag.pointAt(std::nullopt);
}

// Shows `target` when the drop is valid; forbids it otherwise, leaving the
// current highlight as it is.
DropProposal propose(ConsoleDrag& drag, bool valid, const Target& target) {
    if (!valid)
        return DropProposal::forbidden;
    drag.pointAt(target);
    return DropProposal::move;
}

} // namespace

// MARK: - Pane

bool PaneDropDelegate::validate(const DropInfo& info) const {
    if (const auto dragged = drag.draggedPane(panel, info))
        return dragged->id() != pane->id();
    if (const auto dragged = drag.draggedGroup(panel, info))
        return dragged->id() != group->id();
    return false;
}

DropProposal PaneDropDelegate::updated(const DropInfo& info) {
    return propose(drag, validate(info), Target::pane(pane->id(), ConsoleDrag::edgeAt(info.location.x(), width)));
}

void PaneDropDelegate::exited(const DropInfo&) { clearIf(drag, Target::Kind::pane, pane->id()); }

bool PaneDropDelegate::perform(const DropInfo& info) {
    const qsizetype i = group->indexOf(pane->id());
    if (!validate(info) || i < 0) {
        drag.finish();
        return false;
    }
    const qsizetype at = i + offset(ConsoleDrag::edgeAt(info.location.x(), width));
    if (const auto dragged = drag.draggedPane(panel, info))
        panel.move(dragged, group, at);
    else
        panel.merge(drag.draggedGroup(panel, info), group, at);
    drag.finish();
    return true;
}

// MARK: - Chip

bool ChipDropDelegate::validate(const DropInfo& info) const {
    if (const auto dragged = drag.draggedPane(panel, info)) {
        const auto holder = panel.group(*dragged);
        return !holder || holder->id() != group->id();
    }
    if (const auto dragged = drag.draggedGroup(panel, info))
        return dragged->id() != group->id();
    return false;
}

void ChipDropDelegate::entered(const DropInfo& info) {
    if (drag.draggedPane(panel, info) && validate(info))
        drag.armSpringLoad(panel, group->id());
}

DropProposal ChipDropDelegate::updated(const DropInfo& info) {
    std::optional<DropEdge> edge;
    if (drag.draggedGroup(panel, info))
        edge = ConsoleDrag::edgeAt(info.location.x(), width);
    return propose(drag, validate(info), Target::chip(group->id(), edge));
}

void ChipDropDelegate::exited(const DropInfo&) { clearIf(drag, Target::Kind::chip, group->id()); }

bool ChipDropDelegate::perform(const DropInfo& info) {
    if (!validate(info)) {
        drag.finish();
        return false;
    }
    if (const auto dragged = drag.draggedPane(panel, info))
        panel.move(dragged, group, group->panes().size());
    else
        panel.moveGroup(drag.draggedGroup(panel, info),
                        index + offset(ConsoleDrag::edgeAt(info.location.x(), width)));
    drag.finish();
    return true;
}

// MARK: - Header

bool HeaderDropDelegate::validate(const DropInfo& info) const {
    const auto& groups = panel.groups();
    if (const auto dragged = drag.draggedPane(panel, info)) {
        const auto holder = panel.group(*dragged);
        if (holder && holder->panes().size() >= 2)
            return true;
        return !groups.isEmpty() && holder != groups.last();
    }
    if (const auto dragged = drag.draggedGroup(panel, info))
        return dragged != groups.last();
    return false;
}

DropProposal HeaderDropDelegate::updated(const DropInfo& info) {
    return propose(drag, validate(info), Target::newTab());
}

void HeaderDropDelegate::exited(const DropInfo&) { clearIf(drag, Target::Kind::newTab); }

bool HeaderDropDelegate::perform(const DropInfo& info) {
    if (!validate(info)) {
        drag.finish();
        return false;
    }
    if (const auto dragged = drag.draggedPane(panel, info))
        panel.moveToNewGroup(dragged);
    else
        panel.moveGroup(drag.draggedGroup(panel, info), panel.groups().size());
    drag.finish();
    return true;
}

} // namespace kestro
