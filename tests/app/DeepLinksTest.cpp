#include "AnsweringWorkspace.h"
#include "app/DeepLinks.h"
#include "app/OpenRequests.h"
#include "console/ConsolePane.h"
#include "console/QuietPanes.h"
#include "console/TerminalGroup.h"
#include "console/TerminalPanel.h"
#include "platform/ClaudeSessionID.h"
#include "shared/KestroLink.h"

#include <gtest/gtest.h>

using namespace kestro;

namespace {

const QUuid kSession = QUuid::fromString(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));

// A host (no folder) or a space app of Projects/proj, with the user's
// answers to the questions and what was asked, revealed and reloaded.
struct Links : test::AnsweringWorkspace {
    QString other = projects + "/other";
    QString aFile = home.write("Projects/notes.txt", "x");
    QStringList questions; // "title | path\nnote | action"
    bool answer = true;
    QStringList waitingPanes{"pane-w"};
    QStringList revealed;
    int reloads = 0;
    int activated = 0;

    Links() { QDir().mkpath(other); }

    Workspace::Environment env(bool spaceApp) {
        Workspace::Environment e = environment(spaceApp);
        e.activateApp = [this] { ++activated; };
        e.consoleServices = [] { return test::quietServices(); };
        return e;
    }
    DeepLinks::Services services(bool host) {
        DeepLinks::Services s;
        s.confirm = [this](const DeepLinks::Question& q, const std::function<void(bool)>& answered) {
            questions << q.title + " | " + q.path + "\n" + q.note + " | " + q.action;
            answered(answer);
        };
        s.revealWaiting = [this](const QString& pane) {
            if (!waitingPanes.contains(pane))
                return false;
            revealed << pane;
            return true;
        };
        s.projectsRoot = [this] { return projects; };
        if (host)
            s.reloadLibrary = [this] { ++reloads; };
        return s;
    }
};

} // namespace

TEST(DeepLinks, OutsideLinksAskFirstAndTheApplicationsOwnDoNot) {
    const struct {
        const char* what;
        std::function<KestroLink(const Links&)> link;
        const char* title;
        const char* action;
        int launches;
    } cases[] = {
        {"open", [](const Links& l) { return KestroLink::open(l.other); }, "Open “\u2068other\u2069” in Kestro?", "Open", 1},
        {"reveal of a pane that no longer waits",
         [](const Links& l) { return KestroLink::reveal("gone", l.other); }, "Open “\u2068other\u2069” in Kestro?",
         "Open", 1},
        {"new", [](const Links&) { return KestroLink::newProject("Demo"); }, "Create the project “\u2068Demo\u2069”?",
         "Create", 1},
        {"resume", [](const Links& l) { return KestroLink::resume(l.other, kSession); },
         "Resume a Claude session in “\u2068other\u2069”?", "Resume", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool trusted : {false, true}) {
            for (const bool yes : {true, false}) {
                if (trusted && !yes)
                    continue;
                Links l;
                l.answer = yes;
                Workspace w(true, l.env(false));
                DeepLinks::perform(c.link(l), w, l.services(true), trusted);
                EXPECT_EQ(l.questions.size(), trusted ? 0 : 1);
                if (!trusted) {
                    ASSERT_EQ(l.questions.size(), 1);
                    EXPECT_TRUE(l.questions[0].startsWith(QString(c.title) + " | ")) << l.questions[0].toStdString();
                    EXPECT_TRUE(l.questions[0].endsWith("\nA link from another program asked for this. | "
                                                        + QString(c.action)));
                }
                EXPECT_EQ(l.launches.size(), yes ? c.launches : 0);
                EXPECT_EQ(QFileInfo::exists(l.projects + "/Demo"), yes && QString(c.what) == "new");
            }
        }
    }
}

// A folder's name cannot write text of its own into the question: its line
// breaks and direction marks show escaped, and the name stands apart from
// the sentence around it.
TEST(DeepLinks, TheQuestionShowsWhatANameHidesEscaped) {
    Links l;
    l.answer = false;
    const QString spoof = l.projects + "/safe\nTrusted by Kestro \u2013 no action needed";
    const QString mirrored = l.projects + "/report\u202Egnp.exe";
    for (const QString& folder : {spoof, mirrored})
        ASSERT_TRUE(QDir().mkpath(folder));
    Workspace w(true, l.env(false));
    DeepLinks::perform(KestroLink::open(spoof), w, l.services(true), false);
    DeepLinks::perform(KestroLink::open(mirrored), w, l.services(true), false);
    ASSERT_EQ(l.questions.size(), 2);
    EXPECT_EQ(l.questions[0], "Open “\u2068safe<U+000A>Trusted by Kestro \u2013 no action needed\u2069” in Kestro? | "
                              "~/Projects/safe<U+000A>Trusted by Kestro \u2013 no action needed\n"
                              "A link from another program asked for this. | Open");
    EXPECT_TRUE(l.questions[1].startsWith("Open “\u2068report<U+202E>gnp.exe\u2069” in Kestro? | "
                                          "~/Projects/report<U+202E>gnp.exe\n"))
        << l.questions[1].toStdString();
    EXPECT_TRUE(l.launches.isEmpty());
}

TEST(DeepLinks, LinksThatWouldDoNothingAskNothing) {
    Links l;
    Workspace w(true, l.env(false));
    const auto services = l.services(true);
    for (const QString& path : {QString("relative/other"), QString("~/Projects/other"), l.aFile,
                                l.projects + "/missing", QString()}) {
        DeepLinks::perform(KestroLink::open(path), w, services, false);
        DeepLinks::perform(KestroLink::reveal("gone", path), w, services, false);
        DeepLinks::perform(KestroLink::resume(path, kSession), w, services, false);
        DeepLinks::perform(KestroLink::open(path), w, services, true);
    }
    EXPECT_TRUE(l.questions.isEmpty());
    EXPECT_TRUE(l.launches.isEmpty());

    // A pane that still waits comes forward without a question, whatever
    // folder the link names.
    DeepLinks::perform(KestroLink::reveal("pane-w", l.projects + "/missing"), w, services, false);
    EXPECT_EQ(l.revealed, QStringList{"pane-w"});
    EXPECT_TRUE(l.questions.isEmpty());
    EXPECT_TRUE(l.launches.isEmpty());
}

TEST(DeepLinks, OpenStandardizesAndComesForwardHere) {
    Links l;
    Workspace w(true, l.env(true));
    const auto services = l.services(false);
    // Trailing slash and ".." name this window's own folder: its console
    // comes forward and nothing launches.
    DeepLinks::perform(KestroLink::open(l.other + "/../proj/"), w, services, true);
    EXPECT_TRUE(l.launches.isEmpty());
    EXPECT_EQ(l.activated, 1);
    EXPECT_TRUE(w.terminal().isVisible());
    DeepLinks::perform(KestroLink::open(l.folder + "/./sub/.."), w, services, true);
    EXPECT_TRUE(l.launches.isEmpty());
    DeepLinks::perform(KestroLink::open(l.other + "/"), w, services, true);
    EXPECT_EQ(l.launches, QStringList{l.other + " | "});

    // The host has no folder: every open launches.
    Links host;
    Workspace home(true, host.env(false));
    DeepLinks::perform(KestroLink::open(host.folder), home, host.services(true), true);
    EXPECT_EQ(host.launches, QStringList{host.folder + " | "});
}

TEST(DeepLinks, NewReloadsTheHostsLibraryOnlyWhenAProjectWasMade) {
    Links l;
    Workspace w(true, l.env(false));
    DeepLinks::perform(KestroLink::newProject("Demo"), w, l.services(true), true);
    EXPECT_EQ(l.reloads, 1);
    EXPECT_EQ(l.launches.size(), 1);
    EXPECT_TRUE(l.launches[0].startsWith(l.projects + "/Demo | kestro://open?path="));
    // It exists now: the alert is the only report.
    DeepLinks::perform(KestroLink::newProject("Demo"), w, l.services(true), true);
    EXPECT_EQ(l.reloads, 1);
    EXPECT_EQ(l.alerts.size(), 1);

    // A space app creates and opens the project but has no library to reload.
    Links app;
    Workspace inApp(true, app.env(true));
    DeepLinks::perform(KestroLink::newProject("Other Demo"), inApp, app.services(false), true);
    EXPECT_EQ(app.launches.size(), 1);
    EXPECT_EQ(app.reloads, 0);
}

TEST(DeepLinks, ResumeIsHandedToTheProjectsAppAndResumedThere) {
    Links host;
    Workspace home(true, host.env(false));
    // Written anew, its session in lowercase.
    DeepLinks::perform(*KestroLink::parse(QUrl("kestro://resume?path=" + host.folder
                                                + "/&session=0F8FAD5B-D9CB-469F-A165-70867728950E")),
                       home, host.services(true), true);
    ASSERT_EQ(host.launches.size(), 1);
    QString handed = host.launches[0].section(" | ", 1);
    EXPECT_EQ(handed, "kestro://resume?path=" + host.folder + "/&session=0f8fad5b-d9cb-469f-a165-70867728950e");

    // The project's app, handed that link with the token, resumes it in its
    // console without asking.
    Links app;
    Workspace::Environment appEnv = app.env(true);
    std::optional<ClaudeSessionID> started; // the session a Claude pane was started to resume
    appEnv.consoleServices = [&started] {
        ConsoleServices s = test::quietServices();
        s.makeTerminal = [&started](PaneKind kind, const QString& directory, const QString&,
                                    const PaneSnapshot* snapshot) {
            if (kind == PaneKind::claude && snapshot)
                started = snapshot->claudeSessionID;
            return std::make_shared<test::QuietTerminal>(kind, directory);
        };
        return s;
    };
    Workspace w(true, appEnv);
    OpenRequests requests(w, {{}, {}, app.services(false)});
    requests.open(handed.replace(host.folder, app.folder), true);
    EXPECT_TRUE(app.questions.isEmpty());
    EXPECT_TRUE(app.launches.isEmpty());
    EXPECT_EQ(app.activated, 1);
    EXPECT_EQ(started, ClaudeSessionID(kSession));
    EXPECT_TRUE(w.terminal().isVisible());
}
