/*
 * Holds the state of the project window and carries it between runs. Construction reads the
 * settings, then restores the folder's theme, tabs and split, and last picks the console, because
 * that choice depends on whether a root folder was set. Setters update memory, signal and store;
 * theme and session changes are held back briefly, so saveSpaceNow and saveSessionNow also run on
 * quit and in the destructor. Nearly every folder-bound step checks root() first, and without a
 * folder the window works from memory with a console for home. The callbacks in m_env are
 * optional, so each is tested before it is called.
 */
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

#include <cmath>
#include <utility>

namespace kestro {

namespace {

const QString kSplitFraction = QStringLiteral("splitFraction");
const QString kSidebarVisible = QStringLiteral("sidebarVisible");
const QString kShowHidden = QStringLiteral("showHiddenFiles");
const QString kAutosave = QStringLiteral("autosave");
const QString kRecentFolders = QStringLiteral("recentFolders");

// Makes the path absolute against the current directory and then cleans it as text: with /p as
// current directory, "a/../b.txt" gives "/p/b.txt". Symbolic links are not resolved, so one file
// reached by two links keeps two paths.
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
            // Cleaning before the duplicate check is what makes spellings meet:
            // "file:/p/a/../b.txt" and "file:/p/b.txt" both become "file:/p/b.txt", and the second
            // is dropped.
            tab = QStringLiteral("file:") + QDir::cleanPath(token.mid(5));
        } else if (token.startsWith(QStringLiteral("web:"))) {
            // Strict parsing refuses a malformed address instead of repairing it into another one.
            // The encoded form written back below is also the key for duplicates.
            const QUrl url(token.mid(4), QUrl::StrictMode);
            if (url.isValid() && kBrowsable.contains(url.scheme().toLower()))
                tab = QStringLiteral("web:") + url.toString(QUrl::FullyEncoded);
        }
        // A token of another kind, such as "chat:", or a refused address leaves the tab empty and
        // falls out here. Chat tokens are picked from the same list by chatSessions.
        if (!tab.isEmpty() && !seen.contains(tab)) {
            seen.insert(tab);
            tabs << tab;
        }
    }
    return tabs;
}

// Reads the first of the documents still waiting, and the next one at the
// next turn of the event loop, so that none holds up the window for long.
void loadInTurn(QList<QPointer<EditorDocument>> documents) {
    while (!documents.isEmpty()) {
        // A document that is already gone leaves a null pointer, which is skipped within the same
        // turn; the loop stops after one real load.
        if (EditorDocument* document = documents.takeFirst()) {
            document->load();
            break;
        }
    }
    if (!documents.isEmpty())
        QTimer::singleShot(0, QCoreApplication::instance(), [documents] { loadInTurn(documents); });
}

} // namespace

namespace {

Workspace::Environment& sharedEnvironment() {
    // Built on first use, so it is ready however early setSharedEnvironment is called.
    static Workspace::Environment environment;
    return environment;
}

} // namespace

void Workspace::setSharedEnvironment(Environment environment) { sharedEnvironment() = std::move(environment); }

Workspace& Workspace::shared() {
    // The workspace takes a copy of the environment, so setting another one after this first call
    // does not reach it. Nothing here deletes the object; its last writes therefore hang on
    // aboutToQuit rather than on the destructor.
    static Workspace* workspace = new Workspace(true, sharedEnvironment());
    return *workspace;
}

Workspace::Workspace(bool restoringSession, Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)), m_tree(new ProjectTree(this)),
      m_spaceSaveTimer(new QTimer(this)) {
    m_spaceSaveTimer->setSingleShot(true);
    m_spaceSaveTimer->setInterval(kSpaceSaveQuietMs);
    connect(m_spaceSaveTimer, &QTimer::timeout, this, &Workspace::saveSpaceNow);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // A direct connection runs the slot inside the signal's emission. A queued one would wait
        // for an event loop that is already ending.
        connect(app, &QCoreApplication::aboutToQuit, this, &Workspace::saveSpaceNow, Qt::DirectConnection);
        connect(app, &QCoreApplication::aboutToQuit, this, &Workspace::saveSessionNow, Qt::DirectConnection);
    }
    Defaults& own = Defaults::standard();
    OpenTabs::Host host;
    host.confirmDiscard = [this](const QList<EditorDocument*>& documents) {
        return confirmDiscardingChanges(documents);
    };
    host.followBrowserZoom = m_env.followBrowserZoom;
    // A missing split position, or one that is not a number, starts at 0.5, the middle.
    m_tabs = new OpenTabs(*m_tree, std::move(host), storedNumber(own.value(kSplitFraction)).value_or(0.5), this);
    connect(m_tabs, &OpenTabs::sessionChanged, this, &Workspace::persistSession);
    connect(m_tabs, &OpenTabs::splitFractionChanged, this, [this] {
        // A seam drag sets this on every move: written once the drag rests.
        warnIfFailed(lcApp, Defaults::standard().setValueCoalesced(kSplitFraction, m_tabs->splitFraction()),
                     "store the split position");
    });
    // A value that was never stored has no Bool type, so the sidebar starts visible; hidden files
    // below start off by the same test.
    const QVariant visible = own.value(kSidebarVisible);
    m_sidebarVisible = visible.typeId() == QMetaType::Bool ? visible.toBool() : true;

    Shared::migrateIfNeeded();
    Defaults& suite = Shared::defaults();

    const QVariant hidden = suite.value(kShowHidden);
    // Must come before restoreSession, which passes m_showHiddenFiles to the root node. Going
    // through the setter also stores the value, so a default ends up in the store.
    setShowHiddenFiles(hidden.typeId() == QMetaType::Bool && hidden.toBool());
    const QVariant autosave = suite.value(kAutosave);
    m_autosaveEnabled = autosave.typeId() == QMetaType::Bool ? autosave.toBool() : true;
    warnIfFailed(lcApp, suite.setValue(kAutosave, m_autosaveEnabled), "store the autosave setting");

    QStringList recent;
    // Folders that no longer exist are left out of the list in memory; the stored list is not
    // rewritten here.
    for (const QString& path : Defaults::asStringList(suite.value(kRecentFolders)).value_or(QStringList()))
        if (PathText::exists(path))
            recent << path;
    m_recentFolders = recent;

    const QList<ClaudeSessionID> chats = restoringSession ? restoreSession() : QList<ClaudeSessionID>();
    // Only a project has a console of its own: the host (or a space app whose
    // folder went away) gets an empty one and never starts shells for the
    // home folder.
    if (!root()) {
        // This panel is not entered in m_terminals, so persistTerminals does not save a layout for
        // it.
        m_terminal = new TerminalPanel(Paths::home(), std::nullopt, consoleServices(), this);
        return;
    }
    m_terminal = panel(root()->url());
    // Chats that the session listed as tabs move to the console. persistSession then writes tokens
    // taken from the open tabs, among which no chat was restored, and the console's layout is
    // saved right away, so the move is not left half stored.
    if (!chats.isEmpty()) {
        m_terminal->adoptChats(chats);
        persistSession();
        TerminalStore::save(m_terminal->snapshot(), root()->url());
    }
}

ConsoleServices Workspace::consoleServices() const {
    return m_env.consoleServices ? m_env.consoleServices() : ConsoleServices{};
}

TerminalPanel* Workspace::panel(const QString& folder) {
    // value() gives null for an unknown folder. The key is the path exactly as passed, so callers
    // must spell a folder the same way each time to get the same panel.
    if (TerminalPanel* existing = m_terminals.value(folder))
        return existing;
    auto* made = new TerminalPanel(folder, TerminalStore::load(folder), consoleServices(), this);
    m_terminals.insert(folder, made);
    return made;
}

Workspace::~Workspace() {
    // Both writes happen while the members and child objects still exist; the QObject base deletes
    // the children only after this body. After a normal quit saveSpaceNow finds nothing waiting
    // and returns.
    saveSpaceNow();
    saveSessionNow();
}

// ---------------------------------------------------------------- settings

void Workspace::setSidebarVisible(bool visible) {
    // The signal is sent for a real change, while the store write below happens on each call.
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
    // The tree is listed again even when the value stayed the same.
    refreshTree();
}

// Open documents need no notice: each asks for the current value through the callback set in
// makeDocument.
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
    // Without a folder there is nowhere to store the theme, so it lasts as long as this object.
    if (!root())
        return;
    // A slider drag changes the space at every step: the store write and the
    // icon render (tens of milliseconds together) wait until the drag rests.
    m_unsavedSpace = std::pair(theme, root()->url());
    // Starting a running timer begins its interval again: ten changes 20 ms apart give one write,
    // 150 ms after the last.
    m_spaceSaveTimer->start();
}

void Workspace::saveSpaceNow() {
    // A direct call may come before the timer fires; stopping it spares a pointless second run.
    m_spaceSaveTimer->stop();
    if (!m_unsavedSpace)
        return;
    // The pending change is taken out before it is saved, so a repeated call, as on quit and then
    // in the destructor, writes nothing twice.
    const auto [theme, folder] = *std::exchange(m_unsavedSpace, std::nullopt);
    SpaceStore::save(theme, folder);
    // The icon is for a space app alone: an empty folder means the host, where the theme is stored
    // but no icon is drawn.
    if (m_env.spaceFolder && !m_env.spaceFolder().isEmpty() && m_env.showSpaceIcon)
        m_env.showSpaceIcon(theme, theme.displayName(folder));
}

void Workspace::setEditingSpace(bool editing) {
    if (editing == m_editingSpace)
        return;
    m_editingSpace = editing;
    // Closing the settings writes at once instead of waiting out the timer, and does so before
    // listeners hear of the change.
    if (!editing)
        saveSpaceNow();
    Q_EMIT editingSpaceChanged();
}

void Workspace::setRecentFolders(const QStringList& folders) {
    // Changes memory and signals, nothing more; the callers handle the stored list themselves.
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
    if (!root())
        return;
    setSidebarVisible(!m_sidebarVisible);
}

void Workspace::refreshTree() { m_tree->relist(m_showHiddenFiles); }

// ------------------------------------------------------------ start-up

QList<ClaudeSessionID> Workspace::chatSessions(const QStringList& tokens) {
    QList<ClaudeSessionID> ids;
    for (const QString& token : tokens) {
        if (!token.startsWith(QStringLiteral("chat:")))
            continue;
        // Skips the five characters of "chat:"; text that does not parse as a session id is
        // dropped.
        const std::optional<ClaudeSessionID> id = ClaudeSessionID::parse(token.mid(5));
        if (id && !ids.contains(*id))
            ids << *id;
    }
    return ids;
}

// Sets the root first, since splitKey and persistSession depend on it, then builds the tabs, picks
// the active and split ones, and hands everything to OpenTabs in one call. The chat ids are
// returned because the console that takes them does not exist yet. With no folder, or one that is
// gone, the root stays empty and the constructor falls back to the home console.
QList<ClaudeSessionID> Workspace::restoreSession() {
    const QString folder = m_env.spaceFolder ? m_env.spaceFolder() : QString();
    if (folder.isEmpty() || !QFileInfo::exists(folder))
        return {};
    m_tree->setRoot(FileNode(folder, true, m_showHiddenFiles));
    // The stored space is shown as it is; writing it back (and drawing the
    // window icon once more) would only repeat what the store holds.
    if (SpaceTheme stored = SpaceStore::load(folder); !(stored == m_space)) {
        // Assigned directly, since setSpace would start the save timer.
        m_space = std::move(stored);
        Q_EMIT spaceChanged();
    }
    m_tree->git().watch(folder);

    const SessionStore::Session session = SessionStore::load(folder);
    const bool later = bool(m_env.afterFirstFrame);
    QList<WorkspaceTab> tabs;
    for (const QString& token : restorableTabs(session.tabs)) {
        if (token.startsWith(QStringLiteral("file:"))) {
            const QString path = token.mid(5);
            // A file that has gone since the last run gets no tab.
            if (QFileInfo::exists(path))
                tabs << WorkspaceTab::document(makeDocument(path, later));
        } else {
            tabs << WorkspaceTab::browser(BrowserTab::make(QUrl(token.mid(4), QUrl::StrictMode)));
        }
    }
    std::optional<QUuid> active;
    for (const WorkspaceTab& t : tabs)
        if (t.sessionToken() == session.active) {
            active = t.id();
            break;
        }
    if (!active && !tabs.isEmpty())
        active = tabs.first().id();
    std::optional<QUuid> split;
    const QString splitToken = Shared::defaults().string(splitKey());
    if (!splitToken.isNull()) {
        for (const WorkspaceTab& t : tabs)
            if (t.sessionToken() == splitToken && t.id() != active) {
                split = t.id();
                break;
            }
    }
    if (later) {
        // The shown tabs' documents are read now; the others wait for the
        // window, then go one per turn of the event loop.
        QList<QPointer<EditorDocument>> behind;
        for (const WorkspaceTab& t : tabs) {
            if (EditorDocument* document = t.document()) {
                // Documents made with Load::later do not read themselves here, so each one is
                // either loaded now or queued. The queue holds guarded pointers because a tab may
                // close before its turn.
                if (t.id() == active || t.id() == split)
                    document->load();
                else
                    behind << document;
            }
        }
        if (!behind.isEmpty())
            m_env.afterFirstFrame([behind] { loadInTurn(behind); });
    }
    m_tabs->restore(tabs, active, split);
    return chatSessions(session.tabs);
}

std::shared_ptr<EditorDocument> Workspace::makeDocument(const QString& path, bool later) {
    auto document = std::make_shared<EditorDocument>(
        path, nullptr, nullptr, later ? EditorDocument::Load::later : EditorDocument::Load::inBackground);
    QPointer<Workspace> self(this);
    // The document is shared and may outlive the workspace, hence the guarded pointer; with the
    // workspace gone the answer is true.
    document->setAutosaveEnabled([self] { return self ? self->m_autosaveEnabled : true; });
    return document;
}

// ---------------------------------------------------------------- tabs

std::optional<WorkspaceTab> Workspace::focusedTab() const {
    const auto split = m_tabs->splitTab();
    if (!split)
        return m_tabs->activeTab();
    const auto focused = m_env.focusedTabID ? m_env.focusedTabID(m_tabs->tabs()) : std::nullopt;
    // An empty focus never equals an id, so with the focus outside the tabs the active tab is the
    // answer.
    return focused == split->id() ? split : m_tabs->activeTab();
}

BrowserTab* Workspace::visibleBrowser() const {
    // The order decides. With a text file focused in the active pane and a browser in the split,
    // the first two candidates are the file and the third yields the browser.
    for (const auto& candidate : {focusedTab(), m_tabs->activeTab(), m_tabs->splitTab()})
        if (candidate && candidate->isBrowser())
            return candidate->browser();
    return nullptr;
}

void Workspace::openFile(const QString& path) {
    // Qt reads and writes files by names that are text: a name that is not
    // UTF-8 would be read, and saved, as another file's.
    if (PathText::isEncoded(path)) {
        showAlert(QStringLiteral("Can\u2019t open \u201C%1\u201D").arg(PathText::displayName(path)),
                  QStringLiteral("Its name isn\u2019t valid UTF-8 text, so Kestro can\u2019t edit it. "
                                 "Rename it to open it here."));
        return;
    }
    // Documents are compared by path text below, so the path must first take the standard form;
    // otherwise "/p/./a.txt" would open a second tab for "/p/a.txt".
    const QString file = standardized(path);
    if (QFileInfo(file).isDir()) {
        if (m_env.openExternally)
            m_env.openExternally(QUrl::fromLocalFile(file));
        return;
    }
    for (const WorkspaceTab& t : m_tabs->tabs())
        if (t.isDocument() && t.document()->url() == file) {
            m_tabs->activate(t);
            return;
        }
    m_tabs->open(WorkspaceTab::document(makeDocument(file)));
}

bool Workspace::confirmDiscardingChanges(const QList<EditorDocument*>& documents) {
    QList<EditorDocument*> unsaved;
    for (EditorDocument* d : documents) {
        // Saving comes first, so the question covers only edits that really could not be written.
        // Whether that worked is judged by comparing the text with the saved text.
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
        // Several files may fail for different reasons; the alert names them all but shows the
        // first error found.
        if (informative.isEmpty() && !d->saveError().isEmpty())
            informative = d->saveError();
    }
    if (informative.isEmpty())
        informative = QStringLiteral("Your recent edits haven\u2019t been written to disk.");
    const QString message = QStringLiteral("Couldn\u2019t save ") + names.join(QStringLiteral(", "));
    // Without a callback to ask, the answer is no, and the edits are kept.
    return m_env.confirmDiscard && m_env.confirmDiscard(message, informative);
}

// ---------------------------------------------------------- persistence

QString Workspace::splitKey() const {
    return root() ? SessionStore::key(root()->url()) + QStringLiteral(".split") : QString();
}

void Workspace::persistSession() {
    if (!root())
        return;
    QStringList tokens;
    // A tab without a token cannot be restored and is left out.
    for (const WorkspaceTab& t : m_tabs->tabs())
        if (auto token = t.sessionToken())
            tokens << *token;
    const auto active = m_tabs->activeTab();
    SessionStore::saveCoalesced(tokens, active ? active->sessionToken() : std::nullopt, root()->url());
    const auto split = m_tabs->splitTab();
    const auto splitToken = split ? split->sessionToken() : std::nullopt;
    // Without a split token the key goes (an invalid value removes it).
    const QVariant splitValue = splitToken ? QVariant(*splitToken) : QVariant();
    warnIfFailed(lcApp, Shared::defaults().setValueCoalesced(splitKey(), splitValue), "store the editor split");
}

void Workspace::saveSessionNow() { SessionStore::flush(); }

void Workspace::persistTerminals() {
    // The const view keeps the loop from detaching, and so copying, the shared hash.
    for (TerminalPanel* p : std::as_const(m_terminals))
        TerminalStore::save(p->snapshot(), p->directory());
}

void Workspace::saveAll() {
    for (EditorDocument* d : m_tabs->documents())
        d->save();
}

void Workspace::syncWithDisk() {
    // Documents are brought up to date first, then the file list, then the git status.
    for (EditorDocument* d : m_tabs->documents())
        d->reloadIfChangedOnDisk();
    refreshTree();
    m_tree->git().refresh();
}

void Workspace::markUsed() {
    QString folder = root() ? root()->url() : QString();
    // The root is empty when the space folder was missing at start; the environment still knows
    // its path, so the use is recorded all the same.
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
        // The new path goes first and its older entry is dropped, as are folders that are gone.
        // With six others stored, the result is the new path and the first five of them.
        QStringList list{path};
        for (const QString& folder : from)
            if (folder != path && list.size() < kRecentLimit && PathText::exists(folder))
                list << folder;
        return list;
    };
    // Worked out from memory beforehand, so that the window has a usable list even if the update
    // never calls back. When it does, the stored list replaces this one.
    QStringList list = withPath(m_recentFolders);
    const Status stored = Shared::defaults().update(kRecentFolders, [&](const QVariant& current) {
        list = withPath(Defaults::asStringList(current).value_or(QStringList()));
        return QVariant(list);
    });
    warnIfFailed(lcApp, stored, "store the recent folders");
    setRecentFolders(list);
}

} // namespace kestro
