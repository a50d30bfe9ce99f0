#include "app/OpenTabs.h"

#include "app/ProjectTree.h"
#include "browser/BrowserTab.h"
#include "files/EditorDocument.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kestro {

OpenTabs::OpenTabs(ProjectTree& tree, Host host, double splitFraction, QObject* parent)
    : QObject(parent), m_tree(tree), m_host(std::move(host)), m_splitFraction(splitFraction) {}

OpenTabs::~OpenTabs() = default;

qsizetype OpenTabs::indexOf(const QUuid& id) const {
    for (qsizetype i = 0; i < m_tabs.size(); ++i)
        if (m_tabs[i].id() == id)
            return i;
    return -1;
}

std::optional<WorkspaceTab> OpenTabs::tab(const QUuid& id) const {
    const qsizetype i = indexOf(id);
    return i < 0 ? std::nullopt : std::optional(m_tabs[i]);
}

QList<EditorDocument*> OpenTabs::documents() const {
    QList<EditorDocument*> result;
    for (const WorkspaceTab& t : m_tabs)
        if (t.isDocument())
            result << t.document();
    return result;
}

std::optional<WorkspaceTab> OpenTabs::activeTab() const {
    return m_activeTabID ? tab(*m_activeTabID) : std::nullopt;
}

std::optional<WorkspaceTab> OpenTabs::splitTab() const {
    return m_splitTabID ? tab(*m_splitTabID) : std::nullopt;
}

void OpenTabs::setSplitFraction(double fraction) {
    const double clamped = std::isnan(fraction) ? 0.8 : std::min(std::max(fraction, 0.2), 0.8);
    if (clamped == m_splitFraction)
        return;
    m_splitFraction = clamped;
    Q_EMIT splitFractionChanged();
}

void OpenTabs::setActiveTabID(const std::optional<QUuid>& id) {
    if (id == m_activeTabID)
        return;
    m_activeTabID = id;
    Q_EMIT activeTabIDChanged();
}

void OpenTabs::setSplitTabID(const std::optional<QUuid>& id) {
    if (id == m_splitTabID)
        return;
    m_splitTabID = id;
    Q_EMIT splitTabIDChanged();
}

void OpenTabs::noteUsed(const WorkspaceTab& tab) {
    m_recentTabIDs.removeAll(tab.id());
    m_recentTabIDs.prepend(tab.id());
}

void OpenTabs::insertAt(qsizetype index, const WorkspaceTab& tab) {
    m_tabs.insert(index, tab);
    Q_EMIT inserted(int(index));
    Q_EMIT countChanged();
}

void OpenTabs::restore(const QList<WorkspaceTab>& tabs, const std::optional<QUuid>& active,
                       const std::optional<QUuid>& split) {
    for (const WorkspaceTab& t : tabs)
        insertAt(m_tabs.size(), t);
    setActiveTabID(active);
    m_tree.setSelection(active ? std::optional(SidebarItem::open(*active)) : std::nullopt);
    if (split && split != active && indexOf(*split) >= 0)
        setSplitTabID(split);
}

void OpenTabs::open(WorkspaceTab tab) {
    const auto active = activeTab();
    if (active && active->isDocument())
        active->document()->save();
    insertAt(active ? indexOf(active->id()) + 1 : m_tabs.size(), tab);
    activate(tab);
}

BrowserTab* OpenTabs::openBrowserTab(const std::optional<QUrl>& url) {
    auto browser = BrowserTab::make(url);
    if (m_host.followBrowserZoom)
        m_host.followBrowserZoom(*browser);
    open(WorkspaceTab::browser(browser));
    return browser.get();
}

void OpenTabs::activate(WorkspaceTab tab) {
    noteUsed(tab);
    if (tab.id() == m_splitTabID) {
        m_tree.setSelection(SidebarItem::open(tab.id()));
        return;
    }
    if (tab.id() == m_activeTabID)
        return;
    const auto previous = activeTab();
    if (previous && previous->isDocument())
        previous->document()->save();
    setActiveTabID(tab.id());
    // A document opened from the file tree keeps its file selected there.
    const auto& selection = m_tree.selection();
    const bool keepFile = selection && selection->kind == SidebarItem::Kind::file && tab.isDocument()
        && tab.document()->url() == selection->path;
    if (!keepFile)
        m_tree.setSelection(SidebarItem::open(tab.id()));
    Q_EMIT sessionChanged();
}

void OpenTabs::focus(const WorkspaceTab& tab) {
    QPointer<OpenTabs> self(this);
    QTimer::singleShot(0, this, [self, tab] {
        if (!self)
            return;
        // Only the latest wish stands: a tab passed over on the way never
        // takes the focus later, when it is next shown.
        for (const WorkspaceTab& other : std::as_const(self->m_tabs))
            if (other.id() != tab.id())
                other.focusIntent().clear();
        if (tab.isBrowser() && tab.browser()->url().isEmpty())
            tab.browser()->requestAddressFocus();
        else
            tab.focusIntent().request();
    });
}

void OpenTabs::close(WorkspaceTab tab) {
    if (tab.isDocument() && !(m_host.confirmDiscard && m_host.confirmDiscard({tab.document()})))
        return;
    remove(tab);
}

void OpenTabs::close(const EditorDocument* document) {
    for (const WorkspaceTab& t : m_tabs)
        if (t.document() == document) {
            close(t);
            return;
        }
}

void OpenTabs::closeOthers(WorkspaceTab kept) {
    const QList<WorkspaceTab> all = m_tabs;
    for (const WorkspaceTab& t : all)
        if (t.id() != kept.id())
            close(t);
    activate(kept);
}

void OpenTabs::remove(WorkspaceTab tab) {
    const qsizetype index = indexOf(tab.id());
    if (index < 0)
        return;
    const bool wasActive = tab.id() == m_activeTabID;
    const std::optional<WorkspaceTab> partner = wasActive ? splitTab() : std::nullopt;

    m_tabs.removeAt(index);
    Q_EMIT removed(int(index), tab.id());
    Q_EMIT countChanged();
    if (tab.id() == m_splitTabID || partner)
        setSplitTabID(std::nullopt);
    if (wasActive) {
        std::optional<WorkspaceTab> next = partner;
        if (!next && index < m_tabs.size())
            next = m_tabs[index];
        if (!next && !m_tabs.isEmpty())
            next = m_tabs.last();
        setActiveTabID(next ? std::optional(next->id()) : std::nullopt);
        m_tree.setSelection(next ? std::optional(SidebarItem::open(next->id())) : std::nullopt);
    }
    m_recentTabIDs.removeAll(tab.id());
    if (tab.isBrowser())
        tab.browser()->triggerPageAction(BrowserTab::Action::stop);
    Q_EMIT sessionChanged();
}

void OpenTabs::removeAll() {
    for (qsizetype i = m_tabs.size() - 1; i >= 0; --i) {
        const QUuid id = m_tabs[i].id();
        m_tabs.removeAt(i);
        Q_EMIT removed(int(i), id);
    }
    Q_EMIT countChanged();
    setActiveTabID(std::nullopt);
    setSplitTabID(std::nullopt);
    m_recentTabIDs.clear();
}

void OpenTabs::releaseBrowserTabs() {
    bool any = false;
    for (qsizetype i = m_tabs.size() - 1; i >= 0; --i) {
        if (!m_tabs[i].isBrowser())
            continue;
        const QUuid id = m_tabs[i].id();
        m_tabs.removeAt(i);
        Q_EMIT removed(int(i), id);
        any = true;
    }
    if (any)
        Q_EMIT countChanged();
}

void OpenTabs::selectAdjacentTab(int offset) {
    QList<WorkspaceTab> candidates;
    for (const WorkspaceTab& t : m_tabs)
        if (t.id() != m_splitTabID)
            candidates << t;
    qsizetype index = -1;
    for (qsizetype i = 0; i < candidates.size(); ++i)
        if (candidates[i].id() == m_activeTabID)
            index = i;
    if (index < 0 || candidates.size() <= 1)
        return;
    const qsizetype n = candidates.size();
    activate(candidates[((index + offset) % n + n) % n]);
    if (auto active = activeTab())
        focus(*active);
}

std::optional<WorkspaceTab> OpenTabs::splitPartner(const WorkspaceTab& of) const {
    QList<WorkspaceTab> candidates;
    for (const QUuid& id : m_recentTabIDs)
        if (auto t = tab(id))
            candidates << *t;
    candidates << m_tabs;
    candidates.removeIf([&](const WorkspaceTab& t) { return t.id() == of.id(); });
    if (candidates.isEmpty())
        return std::nullopt;
    for (const WorkspaceTab& t : candidates)
        if (!t.sameKind(of))
            return t;
    return candidates.first();
}

void OpenTabs::toggleSplit() {
    if (m_splitTabID) {
        setSplitTabID(std::nullopt);
        Q_EMIT sessionChanged();
        return;
    }
    const auto active = activeTab();
    if (!active) {
        openBrowserTab();
        return;
    }
    if (auto partner = splitPartner(*active)) {
        openInSplit(*partner);
        return;
    }
    const WorkspaceTab blank = WorkspaceTab::browser(BrowserTab::make());
    insertAt(indexOf(active->id()) + 1, blank);
    setSplitTabID(blank.id());
    noteUsed(blank);
    Q_EMIT sessionChanged();
}

void OpenTabs::openInSplit(WorkspaceTab t) {
    if (indexOf(t.id()) < 0)
        return;
    if (t.id() == m_activeTabID) {
        if (!m_splitTabID)
            toggleSplit();
        return;
    }
    if (!m_activeTabID) {
        activate(t);
        return;
    }
    if (t.id() == m_splitTabID)
        return;
    setSplitTabID(t.id());
    noteUsed(t);
    Q_EMIT sessionChanged();
}

} // namespace kestro
