#include "AnsweringWorkspace.h"
#include "browser/BrowserTab.h"
#include "console/ConsolePane.h"
#include "console/ConsoleServices.h"
#include "console/PaneChat.h"
#include "console/QuietPanes.h"
#include "console/RealShell.h"
#include "console/TerminalGroup.h"
#include "console/TerminalPanel.h"
#include "console/TerminalSession.h"
#include "vt/Terminal.h"
#include "console/ConsoleTestSupport.h"
#include "files/EditorDocument.h"
#include "platform/Defaults.h"
#include "platform/PathText.h"
#include "platform/Uuid.h"
#include "shared/KestroLink.h"
#include "spaces/SessionStore.h"
#include "spaces/Shared.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>


#include <QCoroTask>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// The project "proj" beside a sibling "proj2".
struct Folders : test::AnsweringWorkspace {
    Folders() { QDir().mkpath(projects + "/proj2"); }
};

} // namespace

TEST(Folders, OpeningNeverSwitchesTheWindowsProject) {
    Folders f;
    const QString a = f.home.write("Projects/proj/a.txt", "a");
    const QString b = f.home.write("Projects/proj/sub/b.txt", "b");
    const QString other = f.home.write("Projects/proj2/x.txt", "x");
    Workspace w(true, f.environment(true));

    w.openFolder(f.folder); // its own project, no files: nothing at all
    w.openFolder(f.folder + "/", {QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    EXPECT_EQ(Folders::openNames(w), QStringList({"a.txt", "b.txt"}));
    w.open(f.folder + "/sub/../a.txt"); // already open
    EXPECT_EQ(Folders::openNames(w), QStringList({"a.txt", "b.txt"}));
    EXPECT_TRUE(f.launches.isEmpty());

    // A sibling whose name begins like the project's, a path that only
    // looks inside before it is resolved, and a folder elsewhere: each
    // launches its folder's app and leaves this window as it was.
    w.open(other);
    w.open(f.folder + "/../outside.txt"); // does not exist: nothing
    const QString outside = f.home.write("Projects/outside.txt", "o");
    w.open(f.folder + "/../outside.txt");
    w.open(f.projects + "/proj2");
    w.open(f.home.file("gone")); // does not exist: nothing
    EXPECT_EQ(f.launches, QStringList({
                              f.projects + "/proj2 | " + QUrl::fromLocalFile(other).toString(),
                              f.projects + " | " + QUrl::fromLocalFile(outside).toString(),
                              f.projects + "/proj2 | ",
                          }));
    EXPECT_EQ(w.root()->url(), f.folder);
    EXPECT_EQ(Folders::openNames(w), QStringList({"a.txt", "b.txt"}));
    EXPECT_EQ(w.recentFolders(), QStringList({f.projects + "/proj2", f.projects}));

    // The open panel opens what was chosen; a cancel does nothing.
    f.chosen = f.folder + "/sub/b.txt";
    w.presentOpenPanel();
    f.chosen.reset();
    w.presentOpenPanel();
    EXPECT_EQ(f.launches.size(), 3);
    EXPECT_EQ(w.openTabs().activeTab()->document()->url(), b);
}

TEST(Folders, TheHostLaunchesEveryFolder) {
    Folders f;
    Workspace host(true, f.environment(false));
    host.openFolder(f.folder);
    EXPECT_EQ(f.launches, QStringList({f.folder + " | "}));
    EXPECT_FALSE(host.root().has_value());
    EXPECT_TRUE(host.openTabs().tabs().isEmpty());
}

// Qt's listings leave out names that are not UTF-8, so the panel lists
// them itself, each by its bytes; a name typed with replacement characters
// is matched back. What was chosen and recorded still names the real folder.
TEST(Folders, AFolderNameThatIsNotUtf8IsChosenAndRecordedByItsBytes) {
    Folders f;
    const QByteArray base = QFile::encodeName(f.projects);
    const QByteArray only = base + "/only\xff", twin1 = base + "/caf\xe9", twin2 = base + "/caf\xe8";
    for (const QByteArray& folder : {only, twin1, twin2, only + "/sub"})
        ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);

    EXPECT_EQ(PathText::undecodableEntries(f.projects),
              QStringList({PathText::lossless(twin2), PathText::lossless(twin1), PathText::lossless(only)}));
    EXPECT_EQ(PathText::undecodableEntries(PathText::lossless(only)), QStringList());
    EXPECT_EQ(PathText::undecodableEntries(f.projects + QStringLiteral("/missing")), QStringList());

    const auto chosen = PathText::resolved(f.projects + QStringLiteral("/only\uFFFD"));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(PathText::bytes(*chosen), only);
    EXPECT_EQ(PathText::bytes(PathText::resolved(f.projects + QStringLiteral("/only\uFFFD/sub")).value_or("")),
              only + "/sub");
    EXPECT_EQ(PathText::resolved(f.folder), f.folder);
    // Two names that read alike cannot be told apart; none is taken.
    EXPECT_FALSE(PathText::resolved(f.projects + QStringLiteral("/caf\uFFFD")));
    EXPECT_FALSE(PathText::resolved(f.projects + QStringLiteral("/gone\uFFFD")));

    Workspace host(true, f.environment(false));
    f.chosen = *chosen;
    host.presentOpenPanel();
    host.openFolder(PathText::lossless(twin1));
    host.openFolder(PathText::lossless(twin2));
    EXPECT_EQ(f.launches, QStringList({*chosen + " | ", PathText::lossless(twin1) + " | ",
                                       PathText::lossless(twin2) + " | "}));
    const QStringList recent{PathText::lossless(twin2), PathText::lossless(twin1), *chosen};
    EXPECT_EQ(host.recentFolders(), recent);
    EXPECT_EQ(PathText::displayName(*chosen), QStringLiteral("only\uFFFD"));

    // Read back by another window, each entry still opens its own folder.
    Workspace again(true, f.environment(false));
    EXPECT_EQ(again.recentFolders(), recent);
    f.launches.clear();
    again.open(recent.last());
    EXPECT_EQ(f.launches, QStringList({*chosen + " | "}));
}

TEST(Folders, ClosingTheFolder) {
    Folders f;
    const QString a = f.home.write("Projects/proj/a.txt", "a");
    {
        // A space app keeps everything when the user keeps editing, and
        // quits after saving its session otherwise.
        Workspace w(true, f.environment(true));
        w.openFile(a);
        w.openTabs().documents()[0]->setText("edits");
        QFile::remove(a); // the save refuses: the file is gone
        w.closeFolder();
        ASSERT_EQ(f.alerts.size(), 1);
        EXPECT_FALSE(f.terminated);
        EXPECT_EQ(w.openTabs().tabs().size(), 1);
        SessionStore::save({}, std::nullopt, f.folder);
        f.discard = true;
        w.closeFolder();
        EXPECT_TRUE(f.terminated);
        EXPECT_EQ(SessionStore::load(f.folder).tabs, QStringList({"file:" + a}));
        EXPECT_EQ(w.root()->url(), f.folder);
    }
    {
        // The host goes back to the state of no folder.
        f.home.write("Projects/proj/b.txt", "b");
        Workspace host(true, f.environment(false));
        host.openFile(f.folder + "/b.txt");
        host.openTabs().openBrowserTab();
        f.terminated = false;
        host.closeFolder();
        EXPECT_FALSE(f.terminated);
        EXPECT_TRUE(host.openTabs().tabs().isEmpty());
        EXPECT_FALSE(host.openTabs().activeTabID().has_value());
        EXPECT_FALSE(host.openTabs().splitTabID().has_value());
        EXPECT_FALSE(host.projectTree().selection().has_value());
        EXPECT_FALSE(host.root().has_value());
        EXPECT_EQ(host.space(), SpaceTheme::defaultTheme());
    }
}

TEST(Folders, ProjectNamesAndTheirAlerts) {
    Folders f;
    const QString parent = f.home.file("New Root/Deeper"); // does not exist yet

    const struct {
        QString name;
        ProjectFolderError::Kind kind;
    } refused[] = {
        {"", ProjectFolderError::Kind::invalidName},
        {"   ", ProjectFolderError::Kind::invalidName},
        {" .env", ProjectFolderError::Kind::invalidName},
        {"..", ProjectFolderError::Kind::invalidName},
        {"a:b", ProjectFolderError::Kind::invalidName},
        {"a/b", ProjectFolderError::Kind::invalidName},
        {QString("a") + QChar(u'\0') + "b", ProjectFolderError::Kind::invalidName},
    };
    for (const auto& c : refused) {
        const auto made = Workspace::makeProjectFolder(c.name, parent);
        ASSERT_TRUE(std::holds_alternative<ProjectFolderError>(made)) << c.name.toStdString();
        EXPECT_EQ(std::get<ProjectFolderError>(made), (ProjectFolderError{c.kind, c.name, {}}));
    }
    EXPECT_FALSE(QFileInfo::exists(f.home.file("New Root")));

    // Blanks around the name are trimmed; the missing root is made too.
    const auto made = Workspace::makeProjectFolder("  My App \n", parent);
    ASSERT_TRUE(std::holds_alternative<QString>(made));
    EXPECT_EQ(std::get<QString>(made), parent + "/My App");
    EXPECT_TRUE(QFileInfo(parent + "/My App").isDir());
    EXPECT_EQ(std::get<ProjectFolderError>(Workspace::makeProjectFolder("My App", parent)),
              (ProjectFolderError{ProjectFolderError::Kind::exists, "My App", {}}));
    f.home.write("New Root/Deeper/file", "");
    EXPECT_EQ(std::get<ProjectFolderError>(Workspace::makeProjectFolder("file", parent)).kind,
              ProjectFolderError::Kind::exists);
    const auto failed = Workspace::makeProjectFolder("inside", parent + "/file");
    ASSERT_TRUE(std::holds_alternative<ProjectFolderError>(failed));
    EXPECT_EQ(std::get<ProjectFolderError>(failed).kind, ProjectFolderError::Kind::failed);
    EXPECT_EQ(std::get<ProjectFolderError>(failed).title(), "Couldn\u2019t create \u201Cinside\u201D");
    EXPECT_FALSE(std::get<ProjectFolderError>(failed).reason.isEmpty());

    // The alerts of both forms, and what a good name opens.
    Workspace host(true, f.environment(false));
    EXPECT_FALSE(host.createProject("a/b", parent, false));
    EXPECT_FALSE(host.createProject(" My App", parent, true));
    EXPECT_EQ(f.alerts, QStringList({
                            "\u201Ca/b\u201D can\u2019t be a project name | "
                            "Use a name without \u201C/\u201D or \u201C:\u201D that doesn\u2019t start with a dot.",
                            "\u201CMy App\u201D already exists | "
                            "Pick another name, or open the existing project from the list.",
                        }));
    EXPECT_TRUE(f.launches.isEmpty());

    f.answers = {"Site", ""};
    EXPECT_EQ(host.createProject(parent), parent + "/Site");
    EXPECT_EQ(f.prompts.last(),
              "New Project | Kestro makes a folder with this name in \u201CDeeper\u201D and opens it. | Project name | ");
    EXPECT_EQ(host.createProject(parent), std::nullopt); // cancelled: silent
    EXPECT_EQ(host.createProject("Agent & Co", parent, true), parent + "/Agent & Co");
    EXPECT_EQ(f.launches, QStringList({
                              parent + "/Site | ",
                              parent + "/Agent & Co | " + KestroLink::open(parent + "/Agent & Co").url().toString(QUrl::FullyEncoded),
                          }));
    EXPECT_EQ(f.alerts.size(), 2);
    EXPECT_EQ(KestroLink::open("/tmp/My Projects/a&b=c+d").url().toString(QUrl::FullyEncoded),
              "kestro://open?path=/tmp/My%20Projects/a%26b%3Dc%2Bd");
}

TEST(Folders, NewWithoutAFolderAsksForAProjectInTheProjectsRoot) {
    Folders f;
    const QString root = f.home.file("Elsewhere/Projects");
    EXPECT_TRUE(Shared::defaults().setValue("projectsRoot", root).ok());
    Workspace host(true, f.environment(false));
    f.answers = {"First"};
    host.newInFocusedArea();
    EXPECT_TRUE(f.prompts.last().startsWith("New Project | "));
    EXPECT_TRUE(QFileInfo(root + "/First").isDir());
    EXPECT_EQ(f.launches, QStringList({root + "/First | "}));
}

namespace {

// Real shells (bash) without views, without motion, and chats that start
// nothing.
ConsoleServices shellsAndStillChats(QList<std::shared_ptr<test::QuietChat>>& chats) {
    ConsoleServices services = test::shellServices();
    services.makeChat = [&chats](const QString& folder, const std::optional<ClaudeSessionID>& session) {
        chats << std::make_shared<test::QuietChat>(folder, session, QStringLiteral("Chat"));
        return chats.last();
    };
    return services;
}

pid_t shellOf(const TerminalPanel::PanePtr& pane) {
    auto* live = dynamic_cast<TerminalSession*>(pane->terminal());
    return live ? live->terminal().processId() : 0;
}

QString workingFolder(pid_t pid) { return QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget(); }


} // namespace

TEST(Folders, OpenInTerminalHandsAHostileFolderNameOnlyAsTheWorkingFolder) {
    Folders f;
    test::EnvironmentGuard guard{{"SHELL", "/bin/bash"}};
    const QString hostile = f.folder + "/$(touch pwned)";
    const QString file = f.home.write("Projects/proj/$(touch pwned)/a.txt", "a");
    QList<std::shared_ptr<test::QuietChat>> chats;
    Workspace::Environment env = f.environment(true);
    env.consoleServices = [&chats] { return shellsAndStillChats(chats); };
    Workspace w(true, env);

    w.openInTerminal(file); // a file: its folder
    ASSERT_EQ(w.terminal().groups().size(), 1);
    EXPECT_TRUE(w.terminal().isVisible());
    const auto pane = w.terminal().groups().first()->panes().first();
    ASSERT_TRUE(test::waitFor([&] { return shellOf(pane) > 0 && workingFolder(shellOf(pane)) == hostile; }, 30000));

    // Once the shell has read its start-up files and a typed line, nothing
    // named "pwned" exists anywhere.
    const QString ready = f.home.file("ready");
    dynamic_cast<TerminalSession*>(pane->terminal())->terminal().send(QStringLiteral("touch \"$HOME/ready\"\n"));
    ASSERT_TRUE(test::waitFor([&] { return QFileInfo::exists(ready); }, 30000));
    QStringList found;
    QDirIterator it(f.home.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        if (QFileInfo(it.next()).fileName() == "pwned")
            found << it.filePath();
    EXPECT_TRUE(found.isEmpty()) << found.join(", ").toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("pwned")));

    // A folder opens there; the console's New makes a shell tab in the project.
    w.openInTerminal(hostile);
    f.area = FocusArea::Area::console;
    w.newInFocusedArea();
    ASSERT_EQ(w.terminal().groups().size(), 3);
    EXPECT_EQ(w.terminal().groups()[1]->panes().first()->terminal()->startDirectory(), hostile);
    EXPECT_EQ(w.terminal().groups()[2]->panes().first()->terminal()->startDirectory(), f.folder);

    // Revealing: a terminal by its lower-case key, a chat by its session id;
    // an unknown or upper-case key does nothing.
    const auto second = w.terminal().groups()[1]->panes().first();
    const QString key = Uuid::lowercase(second->terminal()->id());
    w.revealClaudePane(key.toUpper());
    EXPECT_EQ(w.terminal().activeGroup(), w.terminal().groups()[2]);
    w.revealClaudePane(key);
    EXPECT_EQ(w.terminal().activeGroup(), w.terminal().groups()[1]);
    const QString session = "0e1f2a3b-4c5d-4e6f-8091-a2b3c4d5e6f7";
    w.terminal().adoptChats({*ClaudeSessionID::parse(session)});
    ASSERT_EQ(chats.size(), 1);
    w.revealClaudePane(session);
    EXPECT_EQ(w.terminal().activeGroup()->focusedPane()->chat(), chats[0].get());
    EXPECT_TRUE(chats[0]->focusIntent().isPending());

    // The console has tabs: opening it again only activates the application.
    const qsizetype tabs = w.terminal().groups().size();
    w.openConsoleIfNew();
    EXPECT_EQ(w.terminal().groups().size(), tabs);
    test::endShells(w.terminal());
}
