#pragma once

#include "app/WorkspaceTab.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace kestro {

class BrowserTab;
class EditorDocument;
class ProjectTree;

// The window's open tabs: editor documents and browser tabs in tab-bar
// order, the active tab, the tab beside it in the split and the split's
// width. It says what changed by index (a tab came at `index`, the tab at
// `index` went), so views touch only the tab concerned. The sidebar's
// selection follows the tab the user turns to. Main thread only.
class OpenTabs : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QUuid activeTabID READ activeID NOTIFY activeTabIDChanged)
    Q_PROPERTY(QUuid splitTabID READ splitID NOTIFY splitTabIDChanged)
    Q_PROPERTY(double splitFraction READ splitFraction WRITE setSplitFraction NOTIFY splitFractionChanged)
public:
    // What the tabs ask of the application around them.
    struct Host {
        // Saves the documents and asks whether edits that could not be
        // written may be discarded; true to go on.
        std::function<bool(const QList<EditorDocument*>&)> confirmDiscard;
        // Makes a new browser tab's page follow the browser area's zoom.
        std::function<void(BrowserTab&)> followBrowserZoom;
    };

    OpenTabs(ProjectTree& tree, Host host, double splitFraction = 0.5, QObject* parent = nullptr);
    ~OpenTabs() override;

    const QList<WorkspaceTab>& tabs() const { return m_tabs; }
    int count() const { return int(m_tabs.size()); }
    const WorkspaceTab& at(int index) const { return m_tabs.at(index); }
    qsizetype indexOf(const QUuid& id) const;
    std::optional<WorkspaceTab> tab(const QUuid& id) const;
    // The editor documents of the tabs, in tab order.
    QList<EditorDocument*> documents() const;

    const std::optional<QUuid>& activeTabID() const { return m_activeTabID; }
    const std::optional<QUuid>& splitTabID() const { return m_splitTabID; }
    // The ids as properties see them: null for none.
    QUuid activeID() const { return m_activeTabID.value_or(QUuid()); }
    QUuid splitID() const { return m_splitTabID.value_or(QUuid()); }
    std::optional<WorkspaceTab> activeTab() const;
    std::optional<WorkspaceTab> splitTab() const;

    // The share of the width the left pane of the split takes, kept within
    // 0.2 and 0.8 (a value that is no number counts as 0.8).
    double splitFraction() const { return m_splitFraction; }
    void setSplitFraction(double fraction);

    // Puts the tabs of a restored session in place, with the active tab
    // and the split tab by id. Stores nothing.
    void restore(const QList<WorkspaceTab>& tabs, const std::optional<QUuid>& active,
                 const std::optional<QUuid>& split);
    // Adds a tab right of the active one (at the end without one), saving
    // the document that was active, and activates it.
    void open(WorkspaceTab tab);
    BrowserTab* openBrowserTab(const std::optional<QUrl>& url = std::nullopt);
    // Makes the tab the active one (its row selected), saving the document
    // that was active. The split tab stays in the split: only its row is
    // selected.
    void activate(WorkspaceTab tab);
    // States, once the views have caught up with an activation made just
    // before, that the tab's view take the keyboard focus (its document's
    // text view or its page; the address field of a blank browser tab),
    // withdrawing that from the other tabs; the view does so when it is
    // shown.
    void focus(const WorkspaceTab& tab);
    // Closes the tab once its document's edits are saved or the user lets
    // them go.
    void close(WorkspaceTab tab);
    void close(const EditorDocument* document);
    void closeOthers(WorkspaceTab kept);
    // Takes a tab out as close() does, without saving it first.
    void remove(WorkspaceTab tab);
    // Takes out every tab, with the active and split ids and the order of
    // use. Stores nothing.
    void removeAll();
    // At quit, once the session is saved: lets go of every browser tab, so
    // that their pages go before the web profile does. Stores nothing.
    void releaseBrowserTabs();
    // Activates and focuses the tab `offset` places away, passing over the
    // split tab and wrapping around at the ends.
    void selectAdjacentTab(int offset);

    // The tab to show beside `tab`: the one of the other kind used most
    // recently, else the most recent of its kind, else the first in order.
    std::optional<WorkspaceTab> splitPartner(const WorkspaceTab& tab) const;
    // Closes the split, or opens it beside the active tab.
    void toggleSplit();
    // Shows the tab in the split's right pane.
    void openInSplit(WorkspaceTab tab);

Q_SIGNALS:
    // A tab now stands at `index`.
    void inserted(int index);
    // The tab with `id` that stood at `index` is gone.
    void removed(int index, const QUuid& id);
    void countChanged();
    void activeTabIDChanged();
    void splitTabIDChanged();
    void splitFractionChanged();
    // What a restored session would hold changed: the tabs, the active tab
    // or the split.
    void sessionChanged();

private:
    void insertAt(qsizetype index, const WorkspaceTab& tab);
    void setActiveTabID(const std::optional<QUuid>& id);
    void setSplitTabID(const std::optional<QUuid>& id);
    void noteUsed(const WorkspaceTab& tab);

    ProjectTree& m_tree;
    Host m_host;
    QList<WorkspaceTab> m_tabs;
    std::optional<QUuid> m_activeTabID;
    std::optional<QUuid> m_splitTabID;
    double m_splitFraction;
    // Tab ids, the most recently used first.
    QList<QUuid> m_recentTabIDs;
};

} // namespace kestro
