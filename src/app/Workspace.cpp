#include "app/Workspace.h"

#include "browser/BrowserTab.h"
#include "console/TerminalPanel.h"
#include "console/TerminalStore.h"
#include "files/EditorDocument.h"
#include "files/GitStatus.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/PathText.h"
#include "platform/Paths.h"
#include "projects/ProjectsLibrary.h"
#include "spaces/SessionStore.h"
#include "spaces/Shared.h"
#include "spaces/SpaceStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWebEnginePage>

#include <cmath>
#include <utility>

namespace kestro {

namespace {

const QString kSplitFraction = QStringLiteral("splitFraction");
const QString kSidebarVisible = QStringLiteral("sidebarVisible");
const QString kShowHidden = QStringLiteral("showHiddenFiles");
const QString kAutosave = QStringLiteral("autosave");
const QString kRecentFolders = QStringLiteral("recentFolders");

QString standardized(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// A stored number that is a number; NaN and other types are not.
std::optional<double> storedNumber(const QVariant& value) {
    std::optional<double> number;
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::LongLong
        || value.typeId() == QMetaType::Int)
        number.emplace(value.toDouble());
    if (number && std::isnan(*number))
        number.reset();
    return number;
}

// The stored tab tokens that become tabs. The store is outside input: each
// file opens once, however often or however spelt it is named, and an
// address comes back only where a person could have browsed to it (a script
// or the engine's own pages never run from a session).
QStringList restorableTabs(const QStringList& tokens) {
    static const QStringList kBrowsable{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file")};
    QStringList tabs;
    QSet<QString> seen;
    for (const QString& token : tokens) {
        QString tab;
        if (token.startsWith(QStringLiteral("file:"))) {
            tab = QStringLiteral("file:") + QDir::cleanPath(token.mid(5));
        } else if (token.startsWith(QStringLiteral("web:"))) {
            const QUrl url(token.mid(4), QUrl::StrictMode);
            if (url.isValid() && kBrowsable.contains(url.scheme().toLower()))
                tab = QStringLiteral("web:") + url.toString(QUrl::FullyEncoded);
        }
        if (!tab.isEmpty() && !seen.contains(tab)) {
            seen.insert(tab);
            tabs << tab;
        }
    }
    return tabs;
}

} // namespace

namespace {

Workspace::Environment& sharedEnvironment() {
    static Workspace::Environment environment;
    return environment;
}

} // namespace

void Workspace::setSharedEnvironment(Environment environment) { sharedEnvironment() = std::move(environment); }

Workspace& Workspace::shared() {
    static Workspace* workspace = new Workspace(true, sharedEnvironment());
    return *workspace;
}

Workspace::Workspace(bool restoringSession, Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)), m_git(new GitStatus(this)),
      m_spaceSaveTimer(new QTimer(this)) {
    m_spaceSaveTimer->setSingleShot(true);
    m_spaceSaveTimer->setInterval(kSpaceSaveQuietMs);
    connect(m_spaceSaveTimer, &QTimer::timeout, this, &Workspace::saveSpaceNow);
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &Workspace::saveSpaceNow, Qt::DirectConnection);
    Defaults& own = Defaults::standard();
    if (auto fraction = storedNumber(own.value(kSplitFraction)))
        m_splitFraction = *fraction;
    const QVariant visible = own.value(kSidebarVisible);
    m_sidebarVisible = visible.typeId() == QMetaType::Bool ? visible.toBool() : true;

    Shared::migrateIfNeeded();
    Defaults& suite = Shared::defaults();

    const QVariant hidden = suite.value(kShowHidden);
    setShowHiddenFiles(hidden.typeId() == QMetaType::Bool && hidden.toBool());
    const QVariant autosave = suite.value(kAutosave);
    m_autosaveEnabled = autosave.typeId() == QMetaType::Bool ? autosave.toBool() : true;
    warnIfFailed(lcApp, suite.setValue(kAutosave, m_autosaveEnabled), "store the autosave setting");

    QStringList recent;
    for (const QString& path : Defaults::asStringList(suite.value(kRecentFolders)).value_or(QStringList()))
        if (PathText::exists(path))
            recent << path;
    m_recentFolders = recent;

    const QList<ClaudeSessionID> chats = restoringSession ? restoreSession() : QList<ClaudeSessionID>();
    // Only a project has a console of its own: the host (or a space app whose
    // folder went away) gets an empty one and never starts shells for the
    // home folder.
    if (!m_root) {
        m_terminal = new TerminalPanel(Paths::home(), std::nullopt, consoleServices(), this);
        return;
    }
    m_terminal = panel(m_root->url());
    if (!chats.isEmpty()) {
        m_terminal->adoptChats(chats);
        persistSession();
        TerminalStore::save(m_terminal->snapshot(), m_root->url());
    }
}

ConsoleServices Workspace::consoleServices() const {
    return m_env.consoleServices ? m_env.consoleServices() : ConsoleServices{};
}

TerminalPanel* Workspace::panel(const QString& folder) {
    if (TerminalPanel* existing = m_terminals.value(folder))
        return existing;
    auto* made = new TerminalPanel(folder, TerminalStore::load(folder), consoleServices(), this);
    m_terminals.insert(folder, made);
    return made;
}

Workspace::~Workspace() { saveSpaceNow(); }

// ---------------------------------------------------------------- settings

void Workspace::setSplitFraction(double fraction) {
    const double clamped = std::isnan(fraction) ? 0.8 : std::min(std::max(fraction, 0.2), 0.8);
    if (clamped != m_splitFraction) {
        m_splitFraction = clamped;
        Q_EMIT splitFractionChanged();
    }
    // A seam drag sets this on every move: written once the drag rests.
    warnIfFailed(lcApp, Defaults::standard().setValueCoalesced(kSplitFraction, m_splitFraction),
                 "store the split position");
}

void Workspace::setSidebarVisible(bool visible) {
    if (visible != m_sidebarVisible) {
        m_sidebarVisible = visible;
        Q_EMIT sidebarVisibleChanged();
    }
    warnIfFailed(lcApp, Defaults::standard().setValue(kSidebarVisible, m_sidebarVisible),
                 "store the sidebar setting");
}

void Workspace::setShowHiddenFiles(bool show) {
    if (show != m_showHiddenFiles) {
        m_showHiddenFiles = show;
        Q_EMIT showHiddenFilesChanged();
    }
    warnIfFailed(lcApp, Shared::defaults().setValue(kShowHidden, m_showHiddenFiles),
                 "store the hidden files setting");
    refreshTree();
}

void Workspace::setAutosaveEnabled(bool enabled) {
    if (enabled != m_autosaveEnabled) {
        m_autosaveEnabled = enabled;
        Q_EMIT autosaveEnabledChanged();
    }
    warnIfFailed(lcApp, Shared::defaults().setValue(kAutosave, m_autosaveEnabled), "store the autosave setting");
}

void Workspace::setSpace(const SpaceTheme& theme) {
    if (theme == m_space)
        return;
    m_space = theme;
    Q_EMIT spaceChanged();
    if (!m_root)
        return;
    // A slider drag changes the space at every step: the store write and the
    // icon render (tens of milliseconds together) wait until the drag rests.
    m_unsavedSpace = std::pair(theme, m_root->url());
    m_spaceSaveTimer->start();
}

void Workspace::saveSpaceNow() {
    m_spaceSaveTimer->stop();
    if (!m_unsavedSpace)
        return;
    const auto [theme, folder] = *std::exchange(m_unsavedSpace, std::nullopt);
    SpaceStore::save(theme, folder);
    if (m_env.spaceFolder && !m_env.spaceFolder().isEmpty() && m_env.showSpaceIcon)
        m_env.showSpaceIcon(theme, theme.displayName(folder));
}

void Workspace::setEditingSpace(bool editing) {
    if (editing == m_editingSpace)
        return;
    m_editingSpace = editing;
    if (!editing)
        saveSpaceNow();
    Q_EMIT editingSpaceChanged();
}

void Workspace::setSidebarSelection(const std::optional<SidebarItem>& item) {
    if (item == m_sidebarSelection)
        return;
    m_sidebarSelection = item;
    Q_EMIT sidebarSelectionChanged();
}

void Workspace::setRoot(std::optional<FileNode> root) {
    const bool same = root.has_value() == m_root.has_value() && (!root || *root == *m_root);
    m_root = std::move(root);
    if (!same)
        Q_EMIT rootChanged();
    // A tree of the same folder is still a new listing.
    Q_EMIT treeChanged();
}

void Workspace::setActiveTabID(const std::optional<QUuid>& id) {
    if (id == m_activeTabID)
        return;
    m_activeTabID = id;
    Q_EMIT activeTabIDChanged();
}

void Workspace::setSplitTabID(const std::optional<QUuid>& id) {
    if (id == m_splitTabID)
        return;
    m_splitTabID = id;
    Q_EMIT splitTabIDChanged();
}

void Workspace::setRecentFolders(const QStringList& folders) {
    if (folders == m_recentFolders)
        return;
    m_recentFolders = folders;
    Q_EMIT recentFoldersChanged();
}

void Workspace::clearRecentFolders() {
    setRecentFolders({});
    warnIfFailed(lcApp, Shared::defaults().remove(kRecentFolders), "clear the recent folders");
}

void Workspace::toggleSidebar() {
    if (!m_root)
        return;
    const bool show = !m_sidebarVisible;
    const auto flip = [this, show] { setSidebarVisible(show); };
    // The window's show-and-hide motion, which the console's services carry.
    const ConsoleServices services = consoleServices();
    if (services.toggle && !(services.reduceMotion && services.reduceMotion()))
        services.toggle(show ? QStringLiteral("⌘S show") : QStringLiteral("⌘S hide"), flip);
    else
        flip();
}

void Workspace::toggleExpanded(const QString& folder) {
    if (!m_expandedFolders.remove(folder))
        m_expandedFolders.insert(folder);
    Q_EMIT expandedFoldersChanged();
}

void Workspace::refreshTree() {
    if (m_root)
        setRoot(FileNode(m_root->url(), true, m_showHiddenFiles));
}

QList<EditorDocument*> Workspace::documents() const {
    QList<EditorDocument*> result;
    for (const WorkspaceTab& t : m_tabs)
        if (t.isDocument())
            result << t.document();
    return result;
}

// ------------------------------------------------------------ start-up

QList<ClaudeSessionID> Workspace::chatSessions(const QStringList& tokens) {
    QList<ClaudeSessionID> ids;
    for (const QString& token : tokens) {
        if (!token.startsWith(QStringLiteral("chat:")))
            continue;
        const std::optional<ClaudeSessionID> id = ClaudeSessionID::parse(token.mid(5));
        if (id && !ids.contains(*id))
            ids << *id;
    }
    return ids;
}

QList<ClaudeSessionID> Workspace::restoreSession() {
    const QString folder = m_env.spaceFolder ? m_env.spaceFolder() : QString();
    if (folder.isEmpty() || !QFileInfo::exists(folder))
        return {};
    setRoot(FileNode(folder, true, m_showHiddenFiles));
    // The stored space is shown as it is; writing it back (and drawing the
    // window icon once more) would only repeat what the store holds.
    if (SpaceTheme stored = SpaceStore::load(folder); !(stored == m_space)) {
        m_space = std::move(stored);
        Q_EMIT spaceChanged();
    }
    m_git->watch(folder);

    const SessionStore::Session session = SessionStore::load(folder);
    const QStringList tabs = restorableTabs(session.tabs);
    for (const QString& token : tabs) {
        if (token.startsWith(QStringLiteral("file:"))) {
            const QString path = token.mid(5);
            if (QFileInfo::exists(path))
                m_tabs << WorkspaceTab::document(makeDocument(path));
        } else {
            m_tabs << WorkspaceTab::browser(std::make_shared<BrowserTab>(QUrl(token.mid(4), QUrl::StrictMode)));
        }
    }
    std::optional<WorkspaceTab> active;
    for (const WorkspaceTab& t : m_tabs)
        if (t.sessionToken() == session.active) {
            active = t;
            break;
        }
    if (!active && !m_tabs.isEmpty())
        active = m_tabs.first();
    if (!m_tabs.isEmpty())
        Q_EMIT tabsChanged();
    setActiveTabID(active ? std::optional(active->id()) : std::nullopt);
    setSidebarSelection(active ? std::optional(SidebarItem::open(active->id())) : std::nullopt);

    const QString split = Shared::defaults().string(splitKey());
    if (!split.isNull()) {
        for (const WorkspaceTab& t : m_tabs)
            if (t.sessionToken() == split && t.id() != m_activeTabID) {
                setSplitTabID(t.id());
                break;
            }
    }
    return chatSessions(session.tabs);
}

std::shared_ptr<EditorDocument> Workspace::makeDocument(const QString& path) {
    auto document = std::make_shared<EditorDocument>(path, nullptr, nullptr, EditorDocument::Load::inBackground);
    QPointer<Workspace> self(this);
    document->setAutosaveEnabled([self] { return self ? self->m_autosaveEnabled : true; });
    return document;
}

// ---------------------------------------------------------------- tabs

qsizetype Workspace::indexOf(const QUuid& id) const {
    for (qsizetype i = 0; i < m_tabs.size(); ++i)
        if (m_tabs[i].id() == id)
            return i;
    return -1;
}

std::optional<WorkspaceTab> Workspace::tab(const QUuid& id) const {
    const qsizetype i = indexOf(id);
    return i < 0 ? std::nullopt : std::optional(m_tabs[i]);
}

std::optional<WorkspaceTab> Workspace::activeTab() const {
    return m_activeTabID ? tab(*m_activeTabID) : std::nullopt;
}

std::optional<WorkspaceTab> Workspace::splitTab() const {
    return m_splitTabID ? tab(*m_splitTabID) : std::nullopt;
}

std::optional<WorkspaceTab> Workspace::focusedTab() const {
    const auto split = splitTab();
    if (!split)
        return activeTab();
    const auto focused = m_env.focusedTabID ? m_env.focusedTabID(m_tabs) : std::nullopt;
    return focused == split->id() ? split : activeTab();
}

BrowserTab* Workspace::visibleBrowser() const {
    for (const auto& candidate : {focusedTab(), activeTab(), splitTab()})
        if (candidate && candidate->isBrowser())
            return candidate->browser();
    return nullptr;
}

void Workspace::insert(const WorkspaceTab& tab) {
    const auto active = activeTab();
    if (active && active->isDocument())
        active->document()->save();
    const qsizetype at = active ? indexOf(active->id()) + 1 : m_tabs.size();
    m_tabs.insert(at, tab);
    Q_EMIT tabsChanged();
    activate(tab);
}

BrowserTab* Workspace::openBrowserTab(const std::optional<QUrl>& url) {
    auto browser = std::make_shared<BrowserTab>(url);
    if (m_env.followBrowserZoom)
        m_env.followBrowserZoom(*browser);
    insert(WorkspaceTab::browser(browser));
    return browser.get();
}

void Workspace::noteUsed(const WorkspaceTab& tab) {
    m_recentTabIDs.removeAll(tab.id());
    m_recentTabIDs.prepend(tab.id());
}

void Workspace::activate(WorkspaceTab tab) {
    noteUsed(tab);
    if (tab.id() == m_splitTabID) {
        setSidebarSelection(SidebarItem::open(tab.id()));
        return;
    }
    if (tab.id() == m_activeTabID)
        return;
    const auto previous = activeTab();
    if (previous && previous->isDocument())
        previous->document()->save();
    setActiveTabID(tab.id());
    const bool keepFile = m_sidebarSelection && m_sidebarSelection->kind == SidebarItem::Kind::file
        && tab.isDocument() && tab.document()->url() == m_sidebarSelection->path;
    if (!keepFile)
        setSidebarSelection(SidebarItem::open(tab.id()));
    persistSession();
}

void Workspace::focus(const WorkspaceTab& tab) {
    // After the views have caught up with an activation made just before.
    QPointer<Workspace> self(this);
    QTimer::singleShot(0, this, [self, tab] {
        if (!self)
            return;
        if (tab.isBrowser() && tab.browser()->url().isEmpty())
            tab.browser()->requestAddressFocus();
        else if (self->m_env.focusTab)
            self->m_env.focusTab(tab);
    });
}

void Workspace::close(WorkspaceTab tab) {
    if (tab.isDocument() && !confirmDiscardingChanges({tab.document()}))
        return;
    remove(tab);
}

void Workspace::remove(const WorkspaceTab& tab) {
    const qsizetype index = indexOf(tab.id());
    if (index < 0)
        return;
    const bool wasActive = tab.id() == m_activeTabID;
    const std::optional<WorkspaceTab> partner = wasActive ? splitTab() : std::nullopt;

    m_tabs.removeAt(index);
    Q_EMIT tabsChanged();
    if (tab.id() == m_splitTabID || partner)
        setSplitTabID(std::nullopt);
    if (wasActive) {
        std::optional<WorkspaceTab> next = partner;
        if (!next && index < m_tabs.size())
            next = m_tabs[index];
        if (!next && !m_tabs.isEmpty())
            next = m_tabs.last();
        setActiveTabID(next ? std::optional(next->id()) : std::nullopt);
        setSidebarSelection(next ? std::optional(SidebarItem::open(next->id())) : std::nullopt);
    }
    m_recentTabIDs.removeAll(tab.id());
    if (tab.isBrowser())
        tab.browser()->webView()->triggerAction(QWebEnginePage::Stop);
    persistSession();
}

void Workspace::releaseBrowserTabs() {
    if (m_tabs.removeIf([](const WorkspaceTab& t) { return t.isBrowser(); }) > 0)
        Q_EMIT tabsChanged();
}

void Workspace::close(const EditorDocument* document) {
    for (const WorkspaceTab& t : m_tabs)
        if (t.document() == document) {
            close(t);
            return;
        }
}

void Workspace::closeOthers(WorkspaceTab kept) {
    const QList<WorkspaceTab> all = m_tabs;
    for (const WorkspaceTab& t : all)
        if (t.id() != kept.id())
            close(t);
    activate(kept);
}

void Workspace::selectAdjacentTab(int offset) {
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
    const WorkspaceTab next = candidates[((index + offset) % n + n) % n];
    activate(next);
    if (auto active = activeTab())
        focus(*active);
}

void Workspace::openFile(const QString& path) {
    const QString file = standardized(path);
    if (QFileInfo(file).isDir()) {
        if (m_env.openExternally)
            m_env.openExternally(QUrl::fromLocalFile(file));
        return;
    }
    for (const WorkspaceTab& t : m_tabs)
        if (t.isDocument() && t.document()->url() == file) {
            activate(t);
            return;
        }
    insert(WorkspaceTab::document(makeDocument(file)));
}

bool Workspace::confirmDiscardingChanges(const QList<EditorDocument*>& documents) {
    QList<EditorDocument*> unsaved;
    for (EditorDocument* d : documents) {
        d->save();
        if (d->text() != d->savedText())
            unsaved << d;
    }
    if (unsaved.isEmpty())
        return true;
    QStringList names;
    QString informative;
    for (EditorDocument* d : unsaved) {
        names << QStringLiteral("\u201C%1\u201D").arg(QFileInfo(d->url()).fileName());
        if (informative.isEmpty() && !d->saveError().isEmpty())
            informative = d->saveError();
    }
    if (informative.isEmpty())
        informative = QStringLiteral("Your recent edits haven\u2019t been written to disk.");
    const QString message = QStringLiteral("Couldn\u2019t save ") + names.join(QStringLiteral(", "));
    return m_env.confirmDiscard && m_env.confirmDiscard(message, informative);
}

// ------------------------------------------------------------ split view

std::optional<WorkspaceTab> Workspace::splitPartner(const WorkspaceTab& of) const {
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

void Workspace::toggleSplit() {
    if (m_splitTabID) {
        setSplitTabID(std::nullopt);
        persistSession();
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
    const WorkspaceTab blank = WorkspaceTab::browser(std::make_shared<BrowserTab>());
    m_tabs.insert(indexOf(active->id()) + 1, blank);
    Q_EMIT tabsChanged();
    setSplitTabID(blank.id());
    noteUsed(blank);
    persistSession();
}

void Workspace::openInSplit(WorkspaceTab t) {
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
    persistSession();
}

// ---------------------------------------------------------- persistence

QString Workspace::splitKey() const {
    return m_root ? SessionStore::key(m_root->url()) + QStringLiteral(".split") : QString();
}

void Workspace::persistSession() {
    if (!m_root)
        return;
    QStringList tokens;
    for (const WorkspaceTab& t : m_tabs)
        if (auto token = t.sessionToken())
            tokens << *token;
    const auto active = activeTab();
    SessionStore::save(tokens, active ? active->sessionToken() : std::nullopt, m_root->url());
    const auto split = splitTab();
    const auto splitToken = split ? split->sessionToken() : std::nullopt;
    if (splitToken)
        warnIfFailed(lcApp, Shared::defaults().setValue(splitKey(), *splitToken), "store the editor split");
    else
        warnIfFailed(lcApp, Shared::defaults().remove(splitKey()), "store the editor split");
}

void Workspace::persistTerminals() {
    for (TerminalPanel* p : std::as_const(m_terminals))
        TerminalStore::save(p->snapshot(), p->directory());
}

void Workspace::saveAll() {
    for (EditorDocument* d : documents())
        d->save();
}

void Workspace::syncWithDisk() {
    for (EditorDocument* d : documents())
        d->reloadIfChangedOnDisk();
    refreshTree();
    m_git->refresh();
}

void Workspace::markUsed() {
    QString folder = m_root ? m_root->url() : QString();
    if (folder.isEmpty() && m_env.spaceFolder)
        folder = m_env.spaceFolder();
    if (!folder.isEmpty())
        ProjectsLibrary::markUsed(folder, m_env.now ? m_env.now() : QDateTime::currentDateTime());
}

void Workspace::rememberRecent(const QString& folder) {
    const QString path = PathText::standardized(folder);
    ProjectsLibrary::markUsed(path, m_env.now ? m_env.now() : QDateTime::currentDateTime());
    // Another instance may have opened a folder since this one read the
    // list: the change is made to the stored list, under its lock.
    auto withPath = [&](const QStringList& from) {
        QStringList list{path};
        for (const QString& folder : from)
            if (folder != path && list.size() < kRecentLimit && PathText::exists(folder))
                list << folder;
        return list;
    };
    QStringList list = withPath(m_recentFolders);
    const Status stored = Shared::defaults().update(kRecentFolders, [&](const QVariant& current) {
        list = withPath(Defaults::asStringList(current).value_or(QStringList()));
        return QVariant(list);
    });
    warnIfFailed(lcApp, stored, "store the recent folders");
    setRecentFolders(list);
}

} // namespace kestro
