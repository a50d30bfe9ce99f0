#include "console/TerminalGroup.h"

#include "console/ConsolePane.h"
#include "console/PaneTerminal.h"

#include <algorithm>

namespace kestro {

TerminalGroup::TerminalGroup(QList<PanePtr> panes) : m_id(QUuid::createUuid()), m_panes(std::move(panes)) {
    if (!m_panes.isEmpty())
        m_focusedPaneID = m_panes.first()->id();
    watchLabels();
}

TerminalGroup::~TerminalGroup() = default;

qsizetype TerminalGroup::indexOf(const QUuid& paneID) const {
    for (qsizetype i = 0; i < m_panes.size(); ++i) {
        if (m_panes[i]->id() == paneID)
            return i;
    }
    return -1;
}

void TerminalGroup::setFocusedPaneID(std::optional<QUuid> id) {
    if (id == m_focusedPaneID)
        return;
    m_focusedPaneID = id;
    Q_EMIT focusedPaneIDChanged();
}

TerminalGroup::PanePtr TerminalGroup::focusedPane() const {
    if (m_focusedPaneID) {
        const qsizetype i = indexOf(*m_focusedPaneID);
        if (i >= 0)
            return m_panes[i];
    }
    return m_panes.isEmpty() ? nullptr : m_panes.first();
}

void TerminalGroup::setName(std::optional<QString> name) {
    if (name == m_name)
        return;
    m_name = std::move(name);
    Q_EMIT nameChanged();
    Q_EMIT titleChanged();
}

QString TerminalGroup::title() const {
    if (const auto trimmed = trimmedName(m_name))
        return *trimmed;
    QStringList labels;
    for (const PanePtr& pane : m_panes) {
        const QString label = pane->label();
        if (!labels.contains(label))
            labels.append(label);
    }
    return labels.join(QStringLiteral(" + "));
}

bool TerminalGroup::containsClaude() const {
    return std::any_of(m_panes.begin(), m_panes.end(),
                       [](const PanePtr& pane) { return pane->kind() != PaneKind::shell; });
}

void TerminalGroup::insert(PanePtr pane, qsizetype index) {
    const QUuid id = pane->id();
    index = std::clamp<qsizetype>(index, 0, m_panes.size());
    m_panes.insert(index, std::move(pane));
    watchLabels();
    Q_EMIT panesChanged();
    setFocusedPaneID(id);
    Q_EMIT titleChanged();
}

void TerminalGroup::detach(const ConsolePane& pane) {
    const QUuid id = pane.id();
    const qsizetype position = indexOf(id);
    const auto removed = m_panes.removeIf([&](const PanePtr& p) { return p->id() == id; });
    if (removed > 0) {
        watchLabels();
        Q_EMIT panesChanged();
    }
    if (m_focusedPaneID == id) {
        if (position < 0 || m_panes.isEmpty())
            setFocusedPaneID(std::nullopt);
        else
            setFocusedPaneID(m_panes[std::max<qsizetype>(position - 1, 0)]->id());
    }
    if (removed > 0)
        Q_EMIT titleChanged();
}

void TerminalGroup::watchLabels() {
    for (const auto& connection : std::as_const(m_labelConnections))
        QObject::disconnect(connection);
    m_labelConnections.clear();
    for (const PanePtr& pane : std::as_const(m_panes))
        m_labelConnections.append(connect(pane.get(), &ConsolePane::labelChanged, this, &TerminalGroup::titleChanged));
}

} // namespace kestro
