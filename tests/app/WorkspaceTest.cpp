#include "app/AppLifecycle.h"
#include "app/KeptText.h"
#include "app/Workspace.h"
#include "browser/BrowserTab.h"
#include "console/ConsolePane.h"
#include "console/TerminalGroup.h"
#include "console/PaneChat.h"
#include "console/QuietPanes.h"
#include "console/TerminalPanel.h"
#include "console/TerminalStore.h"
#include "files/EditorDocument.h"
#include "platform/Defaults.h"
#include "platform/PathText.h"
#include "spaces/SessionStore.h"
#include "spaces/Shared.h"
#include "spaces/SpaceStore.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <limits>
#include <vector>

using namespace kestro;

namespace {


// A project folder in a private home, and a workspace environment that
// answers for the desktop.
struct Project {
    test::TempHome home;
    QString folder = home.file("Projects/demo");
    std::optional<QUuid> focused;
    std::optional<FocusArea::Area> area;
    QStringList alerts;
    bool discard = false;

    Project() { QDir().mkpath(folder); }

    QString file(const QString& name, const QByteArray& content = "text\n") {
        return home.write("Projects/demo/" + name, content);
    }

    Workspace::Environment environment(bool spaceApp = true) {
        Workspace::Environment env;
        const QString f = folder;
        env.spaceFolder = [f, spaceApp] { return spaceApp ? f : QString(); };
        env.focusArea = [this] { return area; };
        env.focusedTabID = [this](const QList<WorkspaceTab>&) { return focused; };
        env.confirmDiscard = [this](const QString& message, const QString& informative) {
            alerts << message + " | " + informative;
            return discard;
        };
        env.now = [] { return QDateTime::fromSecsSinceEpoch(1'700'000'000); };
        env.consoleServices = [] {
            ConsoleServices services;
            services.reduceMotion = [] { return true; };
            services.makeChat = [](const QString& folder, const std::optional<ClaudeSessionID>& session) {
                return std::make_shared<test::QuietChat>(folder, session);
            };
            return services;
        };
        return env;
    }

    SessionStore::Session stored() const { return SessionStore::load(folder); }
    // The session as the settings file holds it, not as this process sees it.
    SessionStore::Session onDisk() const {
        QFile file(Shared::defaults().filePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonObject entry =
            QJsonDocument::fromJson(file.readAll()).object().value(SessionStore::key(folder)).toObject();
        SessionStore::Session session;
        for (const QJsonValue& token : entry.value("tabs").toArray())
            session.tabs << token.toString();
        if (entry.contains("active"))
            session.active = entry.value("active").toString();
        return session;
    }
};

QStringList ids(const Workspace& w) {
    QStringList out;
    for (const WorkspaceTab& t : w.openTabs().tabs())
        out << (t.isDocument() ? QFileInfo(t.document()->url()).fileName() : t.browser()->url().toString());
    return out;
}

QString activeName(const Workspace& w) {
    const auto t = w.openTabs().activeTab();
    if (!t)
        return "none";
    return t->isDocument() ? QFileInfo(t->document()->url()).fileName() : t->browser()->url().toString();
}

} // namespace

// With a window to wait for, the shown tabs' documents are read as the
// session is restored and the others once the window shows, one at a time.
TEST(Workspace, ReadsTheDocumentsBehindTheShownTabsAfterTheWindow) {
    Project p;
    QStringList tokens;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        tokens << "file:" + p.file(name, QByteArray(name) + "\n");
    SessionStore::save(tokens, tokens[2], p.folder);
    EXPECT_TRUE(Shared::defaults().setValue(SessionStore::key(p.folder) + ".split", tokens[0]).ok());
    Workspace::Environment env = p.environment();
    std::vector<std::function<void()>> afterFrame;
    env.afterFirstFrame = [&](std::function<void()> work) { afterFrame.push_back(std::move(work)); };

    Workspace w(true, env);
    const QList<WorkspaceTab> tabs = w.openTabs().tabs();
    ASSERT_EQ(tabs.size(), 4);
    const auto loading = [&] {
        QStringList names;
        for (const WorkspaceTab& t : tabs)
            if (t.document()->isLoading())
                names << QFileInfo(t.document()->url()).fileName();
        return names;
    };
    EXPECT_EQ(activeName(w), "c.txt");
    EXPECT_EQ(tabs[2].document()->text(), "c.txt\n");
    EXPECT_EQ(tabs[0].document()->text(), "a.txt\n");
    EXPECT_EQ(loading(), QStringList({"b.txt", "d.txt"}));
    ASSERT_EQ(afterFrame.size(), 1u);
    afterFrame.front()();
    EXPECT_EQ(loading(), QStringList({"d.txt"}));
    ASSERT_TRUE(test::waitFor([&] { return loading().isEmpty(); }, 10000));
    EXPECT_EQ(tabs[3].document()->text(), "d.txt\n");
    // Nothing read later counts as an edit.
    for (const WorkspaceTab& t : tabs)
        EXPECT_FALSE(t.document()->hasUnsavedChanges());
}

// A tab restored behind the shown one and never shown (the window closed
// before its turn came) keeps its place, its file and the shown tab through
// a quit; shown in the next start, it reads its text.
TEST(Workspace, ATabNeverShownSurvivesAQuitAndReadsItsTextWhenShown) {
    Project p;
    const QString a = p.file("a.txt", "first file\n");
    const QString b = p.file("b.txt", "second file\n");
    SessionStore::save({"file:" + a, "file:" + b}, "file:" + b, p.folder);
    Workspace::Environment env = p.environment();
    env.afterFirstFrame = [](std::function<void()>) {}; // the window never shows
    {
        Workspace w(true, env);
        ASSERT_EQ(ids(w), QStringList({"a.txt", "b.txt"}));
        EXPECT_TRUE(w.openTabs().tabs()[0].document()->isLoading());
        EXPECT_FALSE(w.openTabs().tabs()[0].document()->hasUnsavedChanges());
    }
    EXPECT_EQ(test::readAll(a), "first file\n");
    EXPECT_EQ(p.onDisk().tabs, QStringList({"file:" + a, "file:" + b}));
    EXPECT_EQ(p.onDisk().active, "file:" + b);

    Workspace again(true, env);
    ASSERT_EQ(ids(again), QStringList({"a.txt", "b.txt"}));
    EXPECT_EQ(activeName(again), "b.txt");
    const WorkspaceTab first = again.openTabs().tabs()[0];
    again.openTabs().activate(first);
    first.document()->load(); // as the editor's screen does once it shows
    ASSERT_TRUE(test::waitFor([&] { return !first.document()->isLoading(); }, 10000));
    EXPECT_EQ(first.document()->text(), "first file\n");
    EXPECT_FALSE(first.document()->hasUnsavedChanges());
    EXPECT_EQ(activeName(again), "a.txt");
}

TEST(Workspace, RestoresTabsActiveAndSplitAndFindsChats) {
    Project p;
    const QString notes = p.file("notes.md");
    const QString uuid = "0E1F2A3B-4C5D-4E6F-8091-A2B3C4D5E6F7";
    SessionStore::save({"file:" + notes, "web:http://127.0.0.1:9/page", "chat:" + uuid,
                        "file:" + p.home.file("Projects/demo/gone.md"), "other:thing"},
                       QStringLiteral("web:http://127.0.0.1:9/page"), p.folder);
    EXPECT_TRUE(Shared::defaults().setValue(SessionStore::key(p.folder) + ".split", "file:" + notes).ok());

    Workspace w(true, p.environment());
    ASSERT_TRUE(w.root().has_value());
    EXPECT_EQ(w.root()->url(), p.folder);
    ASSERT_EQ(w.openTabs().tabs().size(), 2);
    EXPECT_TRUE(w.openTabs().tabs()[0].isDocument());
    EXPECT_EQ(activeName(w), "http://127.0.0.1:9/page");
    EXPECT_EQ(w.projectTree().selection(), SidebarItem::open(w.openTabs().tabs()[1].id()));
    EXPECT_EQ(w.openTabs().splitTabID(), w.openTabs().tabs()[0].id());

    // The chat became a pane of the console and left the stored session,
    // and the console's layout was written at once.
    QStringList chats;
    for (const auto& group : w.terminal().groups())
        for (const auto& pane : group->panes())
            if (pane->chat())
                chats << pane->chat()->sessionID().key();
    EXPECT_EQ(chats, QStringList({uuid.toLower()}));
    EXPECT_EQ(p.stored().tabs, QStringList({"file:" + notes, "web:http://127.0.0.1:9/page"}));
    const auto layout = TerminalStore::load(p.folder);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->groups.size(), 1);

    EXPECT_EQ(Workspace::chatSessions({"chat:" + uuid, "chat:not-a-uuid", "chat:{" + uuid + "}", "chat:" + uuid.toLower(),
                                       "file:/x"}),
              QList<ClaudeSessionID>({*ClaudeSessionID::parse(uuid)}));
}

TEST(Workspace, RestoreFallsBackToTheFirstTabAndIgnoresASplitOnTheActiveTab) {
    Project p;
    const QString a = p.file("a.txt");
    const QString b = p.file("b.txt");
    SessionStore::save({"file:" + a, "file:" + b}, QStringLiteral("file:/skipped"), p.folder);
    EXPECT_TRUE(Shared::defaults().setValue(SessionStore::key(p.folder) + ".split", "file:" + a).ok());
    Workspace w(true, p.environment());
    EXPECT_EQ(activeName(w), "a.txt");
    EXPECT_FALSE(w.openTabs().splitTabID().has_value());

    Project empty;
    SessionStore::save({"file:" + empty.home.file("missing.txt")}, std::nullopt, empty.folder);
    Workspace none(true, empty.environment());
    EXPECT_TRUE(none.openTabs().tabs().isEmpty());
    EXPECT_FALSE(none.openTabs().activeTabID().has_value());
    EXPECT_FALSE(none.projectTree().selection().has_value());

    Workspace host(true, empty.environment(false));
    EXPECT_FALSE(host.root().has_value());
}

// A stored session is outside input: one file named many times (or by
// another spelling) opens one tab, and a browser tab comes back only for
// an address a person could have browsed to.
TEST(Workspace, RestoreOpensEachTabOnceAndOnlyBrowsableAddresses) {
    Project p;
    const QString notes = p.file("notes.md");
    QStringList tokens;
    for (int i = 0; i < 2000; ++i)
        tokens << "file:" + notes;
    tokens << "file:" + p.folder + "/./notes.md" << "web:javascript:alert(1)"
           << "web:data:text/html,<script>alert(1)</script>" << "web:http://127.0.0.1:9/a"
           << "web:HTTPS://example.com/" << "web:file:///tmp/page.html" << "web:http://127.0.0.1:9/a"
           << "web:view-source:http://127.0.0.1:9/a" << "web:chrome://settings";
    SessionStore::save(tokens, QStringLiteral("web:javascript:alert(1)"), p.folder);

    Workspace w(true, p.environment());
    EXPECT_EQ(ids(w), (QStringList{"notes.md", "http://127.0.0.1:9/a", "https://example.com/", "file:///tmp/page.html"}));
    EXPECT_EQ(activeName(w), "notes.md");
}

TEST(Workspace, TabInsertionActivationAndClosingRules) {
    Project p;
    Workspace w(true, p.environment());
    const QString a = p.file("a.txt"), b = p.file("b.txt"), c = p.file("c.txt");

    w.openFile(a);
    w.openFile(b);
    EXPECT_EQ(ids(w), QStringList({"a.txt", "b.txt"}));
    w.openTabs().activate(w.openTabs().tabs()[0]);
    w.openFile(c); // right of the active tab
    EXPECT_EQ(ids(w), QStringList({"a.txt", "c.txt", "b.txt"}));
    EXPECT_EQ(activeName(w), "c.txt");
    w.openFile(a); // already open: activated, not added
    EXPECT_EQ(w.openTabs().tabs().size(), 3);
    EXPECT_EQ(activeName(w), "a.txt");
    w.openFile(p.folder); // a folder adds no tab
    EXPECT_EQ(w.openTabs().tabs().size(), 3);

    // The session is written by tab changes and only by them.
    EXPECT_EQ(p.stored().tabs.size(), 3);
    EXPECT_EQ(p.stored().active, "file:" + a);
    SessionStore::save({}, std::nullopt, p.folder);
    w.openTabs().activate(*w.openTabs().activeTab()); // activating the active tab stores nothing
    EXPECT_TRUE(p.stored().tabs.isEmpty());

    w.openTabs().activate(w.openTabs().tabs()[1]); // c, in the middle
    w.openTabs().close(*w.openTabs().activeTab());  // the right neighbour becomes active
    EXPECT_EQ(activeName(w), "b.txt");
    EXPECT_EQ(p.stored().tabs, QStringList({"file:" + a, "file:" + b}));
    w.openTabs().close(*w.openTabs().activeTab()); // the last one: its left neighbour
    EXPECT_EQ(activeName(w), "a.txt");
    w.openTabs().close(*w.openTabs().activeTab());
    EXPECT_FALSE(w.openTabs().activeTabID().has_value());
    EXPECT_FALSE(w.projectTree().selection().has_value());
    EXPECT_TRUE(p.stored().tabs.isEmpty());
    EXPECT_FALSE(p.stored().active.has_value());
}

TEST(Workspace, CyclingSkipsTheSplitTabAndWraps) {
    Project p;
    Workspace w(true, p.environment());
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        w.openFile(p.file(name));
    EXPECT_EQ(activeName(w), "c.txt");
    w.openTabs().selectAdjacentTab(1);
    EXPECT_EQ(activeName(w), "a.txt");
    w.openTabs().selectAdjacentTab(-1);
    EXPECT_EQ(activeName(w), "c.txt");

    w.openTabs().openInSplit(w.openTabs().tabs()[1]); // b in the split
    w.openTabs().selectAdjacentTab(-1);
    EXPECT_EQ(activeName(w), "a.txt");
    w.openTabs().selectAdjacentTab(-1);
    EXPECT_EQ(activeName(w), "c.txt");

    // The split tab activated: only its row is selected.
    w.openTabs().activate(w.openTabs().tabs()[1]);
    EXPECT_EQ(activeName(w), "c.txt");
    EXPECT_EQ(w.projectTree().selection(), SidebarItem::open(w.openTabs().tabs()[1].id()));
}

TEST(Workspace, SplitPartnersAndToggles) {
    Project p;
    Workspace w(true, p.environment());
    w.openTabs().toggleSplit(); // no tab: a blank browser tab, no split
    ASSERT_EQ(w.openTabs().tabs().size(), 1);
    EXPECT_TRUE(w.openTabs().tabs()[0].isBrowser());
    EXPECT_FALSE(w.openTabs().splitTabID().has_value());
    w.openTabs().close(w.openTabs().tabs()[0]);

    w.openFile(p.file("a.txt"));
    w.openTabs().toggleSplit(); // one document: a blank browser tab right of it, in the split
    ASSERT_EQ(w.openTabs().tabs().size(), 2);
    EXPECT_TRUE(w.openTabs().tabs()[1].isBrowser());
    EXPECT_EQ(w.openTabs().splitTabID(), w.openTabs().tabs()[1].id());
    EXPECT_EQ(activeName(w), "a.txt");
    EXPECT_FALSE(Shared::defaults().contains(SessionStore::key(p.folder) + ".split")); // blank: no token
    w.openTabs().toggleSplit();
    EXPECT_FALSE(w.openTabs().splitTabID().has_value());
    EXPECT_EQ(w.openTabs().tabs().size(), 2);

    // A document pairs with a browser tab even when another document was used later.
    w.openFile(p.file("b.txt"));
    w.openFile(p.file("c.txt"));
    w.openTabs().toggleSplit();
    ASSERT_TRUE(w.openTabs().splitTab().has_value());
    EXPECT_TRUE(w.openTabs().splitTab()->isBrowser());
    w.openTabs().toggleSplit();

    // Only documents: the most recently used other one.
    for (const WorkspaceTab& t : w.openTabs().tabs())
        if (t.isBrowser()) {
            w.openTabs().close(t);
            break;
        }
    ASSERT_EQ(ids(w), QStringList({"a.txt", "b.txt", "c.txt"}));
    w.openTabs().activate(w.openTabs().tabs()[1]); // b
    w.openTabs().activate(w.openTabs().tabs()[2]); // c
    w.openTabs().toggleSplit();
    EXPECT_EQ(QFileInfo(w.openTabs().splitTab()->document()->url()).fileName(), "b.txt");
    EXPECT_EQ(Shared::defaults().string(SessionStore::key(p.folder) + ".split"), "file:" + p.file("b.txt"));

    // Closing the active tab with a split open: the split tab becomes active.
    w.openTabs().close(*w.openTabs().activeTab());
    EXPECT_EQ(activeName(w), "b.txt");
    EXPECT_FALSE(w.openTabs().splitTabID().has_value());
    EXPECT_FALSE(Shared::defaults().contains(SessionStore::key(p.folder) + ".split"));
}

TEST(Workspace, FocusedTabAndVisibleBrowser) {
    Project p;
    Workspace w(true, p.environment());
    w.openFile(p.file("a.txt"));
    BrowserTab* browser = w.openTabs().openBrowserTab(QUrl("http://127.0.0.1:9/"));
    w.openTabs().activate(w.openTabs().tabs()[0]);
    EXPECT_EQ(w.visibleBrowser(), nullptr);
    w.openTabs().openInSplit(w.openTabs().tabs()[1]);
    EXPECT_EQ(w.visibleBrowser(), browser); // falls back to the split tab
    p.focused = w.openTabs().tabs()[1].id();
    EXPECT_EQ(w.focusedTab()->id(), w.openTabs().tabs()[1].id());
    p.focused.reset();
    EXPECT_EQ(w.focusedTab()->id(), w.openTabs().tabs()[0].id());
}

TEST(Workspace, SettingsClampAndLiveWhereTheyBelong) {
    Project p;
    {
        Workspace w(false, p.environment());
        EXPECT_DOUBLE_EQ(w.openTabs().splitFraction(), 0.5);
        EXPECT_TRUE(w.isSidebarVisible());
        EXPECT_TRUE(w.autosaveEnabled());
        EXPECT_FALSE(w.showHiddenFiles());
        const std::pair<double, double> clamps[] = {
            {0.1, 0.2}, {0.95, 0.8}, {0.5, 0.5}, {std::numeric_limits<double>::quiet_NaN(), 0.8}};
        for (auto [in, out] : clamps) {
            w.openTabs().setSplitFraction(in);
            EXPECT_DOUBLE_EQ(w.openTabs().splitFraction(), out);
            EXPECT_DOUBLE_EQ(Defaults::standard().value("splitFraction").toDouble(), out);
        }
        w.setShowHiddenFiles(true);
        w.setAutosaveEnabled(false);
    }
    EXPECT_TRUE(Shared::defaults().boolValue("showHiddenFiles"));
    EXPECT_FALSE(Shared::defaults().boolValue("autosave", true));

    // Outside the range, written by another program: taken as it is; NaN or a
    // string is no number and gives the default.
    EXPECT_TRUE(Defaults::standard().setValue("splitFraction", 0.9).ok());
    EXPECT_DOUBLE_EQ(Workspace(false, p.environment()).openTabs().splitFraction(), 0.9);
    EXPECT_TRUE(Defaults::standard().setValue("splitFraction", "wide").ok());
    EXPECT_DOUBLE_EQ(Workspace(false, p.environment()).openTabs().splitFraction(), 0.5);

    Workspace host(false, p.environment(false));
    host.toggleSidebar(); // no folder: unchanged
    EXPECT_TRUE(host.isSidebarVisible());
}

TEST(Workspace, RecentFoldersKeepSixNewestFirst) {
    Project p;
    Workspace w(false, p.environment());
    QStringList folders;
    for (int i = 0; i < 7; ++i) {
        folders << p.home.file(QStringLiteral("f%1").arg(i));
        QDir().mkpath(folders.last());
    }
    for (int i = 0; i < 6; ++i)
        w.rememberRecent(folders[i]);
    EXPECT_EQ(w.recentFolders(), QStringList({folders[5], folders[4], folders[3], folders[2], folders[1], folders[0]}));
    w.rememberRecent(folders[3]); // third: moves to the front
    EXPECT_EQ(w.recentFolders(), QStringList({folders[3], folders[5], folders[4], folders[2], folders[1], folders[0]}));
    w.rememberRecent(folders[6]); // new: the oldest drops
    EXPECT_EQ(w.recentFolders().size(), 6);
    EXPECT_EQ(w.recentFolders().first(), folders[6]);
    EXPECT_FALSE(w.recentFolders().contains(folders[0]));
    EXPECT_EQ(Defaults::asStringList(Shared::defaults().value("recentFolders")), w.recentFolders());
    EXPECT_TRUE(Shared::defaults().dictionary("projectLastUsed").contains(folders[6]));

    // A folder that went away drops out at the next start, not from the store.
    QDir(folders[5]).removeRecursively();
    Workspace again(false, p.environment());
    EXPECT_FALSE(again.recentFolders().contains(folders[5]));
    EXPECT_EQ(Defaults::asStringList(Shared::defaults().value("recentFolders"))->size(), 6);
    again.clearRecentFolders();
    EXPECT_FALSE(Shared::defaults().contains("recentFolders"));
}

// Two instances, each holding the list it read when it started, each open a
// folder: both stay in the list.
TEST(Workspace, RecentFoldersOfTwoInstancesAreMerged) {
    Project p;
    Workspace first(false, p.environment());
    Workspace second(false, p.environment());
    const QString a = p.home.file("a");
    const QString b = p.home.file("b");
    QDir().mkpath(a);
    QDir().mkpath(b);
    first.rememberRecent(a);
    second.rememberRecent(b);
    EXPECT_EQ(Defaults::asStringList(Shared::defaults().value("recentFolders")), QStringList({b, a}));
    EXPECT_EQ(second.recentFolders(), QStringList({b, a}));
}

TEST(Workspace, UnsavedDocumentsAskBeforeTheyAreDiscarded) {
    Project p;
    Workspace w(true, p.environment());
    const QString a = p.file("a.md");
    const QString b = p.file("b.md");
    w.openFile(a);
    w.openFile(b);
    // Nothing unsaved: no alert, for one tab as for all.
    EXPECT_TRUE(w.confirmDiscardingChanges(w.openTabs().documents()));
    EXPECT_TRUE(p.alerts.isEmpty());

    // Both files become unwritable: the folder is read-only and the files go.
    for (EditorDocument* d : w.openTabs().documents())
        d->setText("edited " + d->url());
    QFile::remove(a);
    QFile::remove(b);
    QFile::setPermissions(p.folder, QFile::ReadOwner | QFile::ExeOwner);
    if (::geteuid() == 0) // root writes anywhere; a deleted file still makes the save refuse
        QFile::setPermissions(p.folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_FALSE(w.confirmDiscardingChanges(w.openTabs().documents()));
    ASSERT_EQ(p.alerts.size(), 1);
    EXPECT_TRUE(p.alerts[0].startsWith("Couldn\u2019t save \u201Ca.md\u201D, \u201Cb.md\u201D | "));

    w.openTabs().close(*w.openTabs().activeTab()); // "Keep Editing": the tab and its text stay
    EXPECT_EQ(w.openTabs().tabs().size(), 2);
    p.discard = true;
    w.openTabs().close(*w.openTabs().activeTab());
    EXPECT_EQ(w.openTabs().tabs().size(), 1);
    QFile::setPermissions(p.folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(AppLifecycle, TerminationSignalSavesDocumentsAndSessionThenQuits) {
    Project p;
    Workspace w(true, p.environment());
    const QString a = p.file("a.txt", "old\n");
    w.openFile(a);
    w.openTabs().openBrowserTab(QUrl("http://127.0.0.1:9/x"));
    SessionStore::save({}, std::nullopt, p.folder); // forget what the tab changes wrote
    w.openTabs().documents().first()->setText("new\n");

    bool quit = false;
    AppLifecycle lifecycle(w, true, [&] { quit = true; });
    ::kill(::getpid(), SIGTERM);
    ASSERT_TRUE(test::waitFor([&] { return quit; }));

    QFile f(a);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "new\n");
    EXPECT_EQ(p.onDisk().tabs, QStringList({"file:" + a, "web:http://127.0.0.1:9/x"}));
    EXPECT_EQ(p.onDisk().active, "web:http://127.0.0.1:9/x");
}

TEST(AppLifecycle, TerminationSignalKeepsWhatCannotBeSavedAndAsksNothing) {
    Project p;
    Workspace w(true, p.environment());
    const QString a = p.file("a.txt", "old\n");
    w.openFile(a);
    w.openTabs().documents().first()->setText("only here\n");
    QFile::remove(a); // a file deleted on disk is not written back
    // A name as long as names go is kept as far as it fits.
    const QString longName = QString(240, u'l') + ".txt";
    const QString b = p.file(longName, "old\n");
    w.openFile(b);
    w.openTabs().documents().last()->setText("long here\n");
    QFile::remove(b);
    QDir(AppLifecycle::unsavedFolder()).removeRecursively();

    bool quit = false;
    AppLifecycle lifecycle(w, true, [&] { quit = true; });
    ::kill(::getpid(), SIGTERM);
    ASSERT_TRUE(test::waitFor([&] { return quit; }));
    // Quitting goes on without a question: a signal's sender waits for no
    // one, and kills what lingers.
    EXPECT_TRUE(lifecycle.shouldTerminate());
    EXPECT_TRUE(p.alerts.isEmpty());
    EXPECT_FALSE(QFile::exists(a));

    const QFileInfoList kept = QDir(AppLifecycle::unsavedFolder()).entryInfoList(QDir::Files, QDir::Name);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_TRUE(kept[0].fileName().endsWith(" a.txt")) << kept[0].fileName().toStdString();
    EXPECT_TRUE(kept[1].fileName().contains(" " + longName.left(200))) << kept[1].fileName().toStdString();
    for (const auto& [file, text] : {std::pair(kept[0], "only here\n"), std::pair(kept[1], "long here\n")}) {
        QFile f(file.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), text);
    }
    // The project remembers where, for its next start to tell the user;
    // only kept files still there are told.
    EXPECT_EQ(KeptText::unseen(p.folder), (QList<KeptText::Entry>{{a, kept[0].filePath()}, {b, kept[1].filePath()}}));
    QFile::remove(kept[1].filePath());
    EXPECT_EQ(KeptText::unseen(p.folder), (QList<KeptText::Entry>{{a, kept[0].filePath()}}));
    KeptText::markSeen(p.folder);
    EXPECT_TRUE(KeptText::unseen(p.folder).isEmpty());
}

// What the tabs say as they change: "+i" for a tab that came to index i,
// "-i" for the one that went from there, and which ids changed.
TEST(OpenTabs, SayWhichTabCameOrWentByIndex) {
    Project p;
    Workspace w(true, p.environment());
    OpenTabs& tabs = w.openTabs();
    QStringList told;
    QObject::connect(&tabs, &OpenTabs::inserted, [&](int i) { told << QStringLiteral("+%1").arg(i); });
    QObject::connect(&tabs, &OpenTabs::removed, [&](int i, const QUuid&) { told << QStringLiteral("-%1").arg(i); });
    QObject::connect(&tabs, &OpenTabs::activeTabIDChanged, [&] { told << "active"; });
    QObject::connect(&tabs, &OpenTabs::splitTabIDChanged, [&] { told << "split"; });
    struct Case {
        std::function<void()> act;
        QString told;
        QString order;
    };
    const Case cases[] = {
        {[&] { w.openFile(p.file("a.txt")); }, "+0 active", "a.txt"},
        {[&] { w.openFile(p.file("b.txt")); }, "+1 active", "a.txt b.txt"},
        {[&] { tabs.activate(tabs.at(0)); }, "active", "a.txt b.txt"},
        {[&] { w.openFile(p.file("c.txt")); }, "+1 active", "a.txt c.txt b.txt"},
        {[&] { tabs.toggleSplit(); }, "split", "a.txt c.txt b.txt"},
        // The active tab closed with the split open: its partner takes its place.
        {[&] { tabs.close(*tabs.activeTab()); }, "-1 split active", "a.txt b.txt"},
        {[&] { tabs.openBrowserTab(QUrl("http://127.0.0.1:9/")); }, "+1 active", "a.txt http://127.0.0.1:9/ b.txt"},
        // At quit the pages go; nothing else changes.
        {[&] { tabs.releaseBrowserTabs(); }, "-1", "a.txt b.txt"},
    };
    for (const Case& c : cases) {
        told.clear();
        c.act();
        EXPECT_EQ(told.join(' '), c.told) << c.order.toStdString();
        EXPECT_EQ(ids(w).join(' '), c.order);
    }
}

// Holding Ctrl+Tab switches tabs many times a second: the switches write
// nothing to disk, the session is written once they rest, and a quit right
// after a switch still finds it on disk.
TEST(Workspace, TabSwitchesAreWrittenOnceTheyRestAndAtQuit) {
    Project p;
    Workspace w(true, p.environment());
    const QString a = p.file("a.txt"), b = p.file("b.txt"), c = p.file("c.txt");
    for (const QString& file : {a, b, c})
        w.openFile(file);
    w.saveSessionNow();
    ASSERT_EQ(p.onDisk().active, "file:" + c);
    const auto writes = [] { return Shared::defaults().writeCount() + Defaults::standard().writeCount(); };
    const quint64 before = writes();

    for (int i = 0; i < 7; ++i)
        w.openTabs().selectAdjacentTab(1);
    EXPECT_EQ(writes(), before);
    EXPECT_EQ(p.stored().active, "file:" + a); // this process sees it at once
    EXPECT_EQ(p.onDisk().active, "file:" + c);
    ASSERT_TRUE(test::waitFor([&] { return p.onDisk().active == "file:" + a; }, 30000));
    EXPECT_EQ(writes(), before + 1);

    w.openTabs().selectAdjacentTab(1);
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_EQ(p.onDisk().active, "file:" + b);
    EXPECT_EQ(p.onDisk().tabs, QStringList({"file:" + a, "file:" + b, "file:" + c}));
}

TEST(Workspace, SidebarToggleIsStoredPerProject) {
    Project p;
    Workspace w(true, p.environment());
    w.toggleSidebar();
    EXPECT_FALSE(w.isSidebarVisible());
    EXPECT_FALSE(Defaults::standard().boolValue("sidebarVisible", true));
    w.toggleSidebar();
    EXPECT_TRUE(w.isSidebarVisible());
}

TEST(Workspace, SpaceChangesShowAtOnceAndAreStoredOncePerBurst) {
    Project p;
    QStringList icons;
    auto env = p.environment();
    env.showSpaceIcon = [&icons](const SpaceTheme& space, const QString& name) {
        icons << name + QString::number(space.intensity);
    };
    Workspace w(true, env);
    w.saveSpaceNow(); // what restoring the folder stored
    icons.clear();
    const auto stored = [&] { return SpaceStore::load(p.folder); };
    Defaults& suite = Shared::defaults();
    const quint64 before = suite.writeCount();
    QSignalSpy changes(&w, &Workspace::spaceChanged);

    SpaceTheme space = w.space();
    for (int i = 1; i <= 20; ++i) {
        space.intensity = i / 20.0;
        w.setSpace(space);
        EXPECT_DOUBLE_EQ(w.space().intensity, i / 20.0);
    }
    EXPECT_EQ(changes.size(), 20);
    EXPECT_EQ(suite.writeCount(), before); // nothing yet while the burst runs
    ASSERT_TRUE(test::waitFor([&] { return suite.writeCount() > before; }));
    EXPECT_EQ(suite.writeCount(), before + 1);
    EXPECT_DOUBLE_EQ(stored().intensity, 1.0);
    EXPECT_EQ(icons, QStringList({"demo1"}));

    // Closing the settings writes at once.
    w.setEditingSpace(true);
    space.grain = 0.1;
    w.setSpace(space);
    w.setEditingSpace(false);
    EXPECT_DOUBLE_EQ(stored().grain, 0.1);

    // Quitting in the middle of a burst writes the last value.
    space.grain = 0.7;
    w.setSpace(space);
    space.grain = 0.8;
    w.setSpace(space);
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_DOUBLE_EQ(stored().grain, 0.8);
    EXPECT_EQ(icons.size(), 3);
}

namespace {
// The names a folder of the tree lists now.
QStringList listedNames(const FileNode& folder) {
    QStringList names;
    for (const FileNode::Ptr& child : folder.children().value_or(QList<FileNode::Ptr>{}))
        names << PathText::displayName(child->url());
    return names;
}
} // namespace

// What a shell or the agent does in the project folder, or in a folder the
// sidebar shows open, reaches the tree without the app having to be left
// and come back to.
TEST(ProjectTree, ListsAgainWhatChangesOnDiskInTheFoldersItShows) {
    test::TempHome home;
    const QString top = QDir(home.path()).filePath(QStringLiteral("project"));
    ASSERT_TRUE(QDir().mkpath(top + QStringLiteral("/open")));
    ProjectTree tree;
    tree.setRoot(FileNode(top, true, false));
    tree.toggleExpanded(top + QStringLiteral("/open"));
    const QString open = FileNode(top + QStringLiteral("/open"), true, false).url();
    auto openInTree = [&]() -> QStringList {
        for (const FileNode::Ptr& child : tree.root()->children().value_or(QList<FileNode::Ptr>{}))
            if (child->url() == open)
                return listedNames(*child);
        return {};
    };
    EXPECT_EQ(listedNames(*tree.root()), QStringList{QStringLiteral("open")});

    home.write(QStringLiteral("project/made.c"), "int main() { return 0; }\n");
    EXPECT_TRUE(test::waitFor([&] { return listedNames(*tree.root()).contains(QStringLiteral("made.c")); }, 10000));
    home.write(QStringLiteral("project/open/inner.txt"), "x\n");
    EXPECT_TRUE(test::waitFor([&] { return openInTree() == QStringList{QStringLiteral("inner.txt")}; }, 10000));
    ASSERT_TRUE(QFile::remove(top + QStringLiteral("/made.c")));
    EXPECT_TRUE(test::waitFor([&] { return !listedNames(*tree.root()).contains(QStringLiteral("made.c")); }, 10000));

    // The project folder moved away leaves nothing listed where it was, and
    // its return lists it again.
    const QString moved = QDir(home.path()).filePath(QStringLiteral("moved"));
    ASSERT_TRUE(QDir().rename(top, moved));
    EXPECT_TRUE(test::waitFor([&] { return listedNames(*tree.root()).isEmpty(); }, 15000));
    ASSERT_TRUE(QDir().rename(moved, top));
    EXPECT_TRUE(test::waitFor([&] { return listedNames(*tree.root()) == QStringList{QStringLiteral("open")}; }, 15000));
}

// A name that is not UTF-8 shows in the tree, and changes beside it still
// do; opening it says why it can't be edited, and touches nothing on disk.
TEST(Workspace, ANameThatIsNotUtf8IsListedButNotOpenedAsAnother) {
    Project p;
    const QByteArray raw = QFile::encodeName(p.folder) + "/caf\xe9.txt";
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "x\n", 2), 2);
    ::close(fd);

    ProjectTree tree;
    tree.setRoot(FileNode(p.folder, true, false));
    EXPECT_EQ(listedNames(*tree.root()), QStringList{u"caf\uFFFD.txt"_qs});
    p.file("made.c");
    EXPECT_TRUE(test::waitFor([&] { return listedNames(*tree.root()).contains(QStringLiteral("made.c")); }, 15000));
    const FileNode::Ptr node = tree.root()->children()->first();
    ASSERT_EQ(PathText::bytes(node->url()), raw);

    Workspace::Environment env = p.environment();
    env.alert = [&](const QString& heading, const QString& informative) { p.alerts << heading + " | " + informative; };
    Workspace w(true, env);
    const QStringList before = QDir(p.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    w.openFile(node->url());
    EXPECT_TRUE(w.openTabs().tabs().isEmpty());
    ASSERT_EQ(p.alerts.size(), 1);
    EXPECT_TRUE(p.alerts[0].startsWith(u"Can\u2019t open \u201Ccaf\uFFFD.txt\u201D | "_qs)) << p.alerts[0].toStdString();
    EXPECT_EQ(QDir(p.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
}
