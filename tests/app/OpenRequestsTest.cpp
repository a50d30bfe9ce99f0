#include "AnsweringWorkspace.h"
#include "app/OpenRequests.h"
#include "browser/BrowserTab.h"
#include "console/ConsolePane.h"
#include "console/PaneTerminal.h"
#include "console/QuietPanes.h"
#include "console/TerminalGroup.h"
#include "console/TerminalPanel.h"
#include "shared/KestroLink.h"

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// A workspace with the project open (a space app) or none (the host), and
// what the requests hand to the desktop and how often the window is raised.
struct Requests : test::AnsweringWorkspace {
    QStringList external;
    int raised = 0;

    OpenRequests requests(Workspace& w) {
        return OpenRequests(w, {[this](const QString& url) { external << url; }, [this] { ++raised; }});
    }
    static QStringList browserAddresses(const Workspace& w) {
        QStringList urls;
        for (const WorkspaceTab& tab : w.openTabs().tabs())
            if (tab.isBrowser())
                urls << tab.browser()->url().toString();
        return urls;
    }
};

} // namespace

TEST(OpenRequests, EachSchemeGoesWhereItBelongsInOrder) {
    Requests r;
    const QString a = r.file("a.txt");
    const QString b = r.file("dir/b b.md");
    const QString elsewhere = r.home.write("Elsewhere/x.txt", "x");
    Workspace w(true, r.environment(true));
    const OpenRequests requests = r.requests(w);

    // Two in one request keep their order; a file URL and a plain path both
    // reach Workspace::open; a folder of its own and a file elsewhere launch.
    requests.open({QUrl::fromLocalFile(b).toString(QUrl::FullyEncoded), a});
    EXPECT_EQ(Requests::openNames(w), QStringList({"b b.md", "a.txt"}));
    EXPECT_EQ(w.openTabs().activeTab()->document()->url(), a);
    requests.open({QUrl::fromLocalFile(elsewhere).toString(), r.home.file("Elsewhere")});
    EXPECT_EQ(r.launches, QStringList({r.home.file("Elsewhere") + " | " + QUrl::fromLocalFile(elsewhere).toString(),
                                       r.home.file("Elsewhere") + " | "}));

    // Addresses open as tabs with the window raised while a folder is open.
    requests.open({"https://example.com/x", "HTTP://127.0.0.1:8080/", "http://127.0.0.1:8080/a b?q=\"<x>\""});
    EXPECT_EQ(Requests::browserAddresses(w), QStringList({"https://example.com/x", "http://127.0.0.1:8080/",
                                                          "http://127.0.0.1:8080/a b?q=%22%3Cx%3E%22"}));
    EXPECT_EQ(r.raised, 3);
    EXPECT_TRUE(r.external.isEmpty());

    // Other schemes and relative paths are never taken for files.
    const qsizetype tabs = w.openTabs().tabs().size();
    requests.open({"foo:///etc", "mailto:someone@example.com", "a.txt", "file://host/etc/passwd", ""});
    EXPECT_EQ(w.openTabs().tabs().size(), tabs);
    EXPECT_EQ(r.launches.size(), 2);
}

TEST(OpenRequests, AddressesWithoutAFolderGoToTheDesktop) {
    Requests r;
    Workspace w(true, r.environment(false));
    ASSERT_FALSE(w.root());
    r.requests(w).open({"https://example.com/a?b=c", "http://localhost/"});
    EXPECT_EQ(r.external, QStringList({"https://example.com/a?b=c", "http://localhost/"}));
    EXPECT_TRUE(w.openTabs().tabs().isEmpty());
    EXPECT_EQ(r.raised, 0);
}

TEST(OpenRequests, LinksAreCarriedOutAndAskWhenTheyComeFromOutside) {
    Requests r;
    const QString other = r.home.file("Projects/other");
    QDir().mkpath(other);
    Workspace w(true, r.environment(true));
    QStringList asked;
    DeepLinks::Services links;
    links.confirm = [&](const DeepLinks::Question& q, const std::function<void(bool)>& answered) {
        asked << q.title;
        answered(true);
    };
    const OpenRequests requests(w, {{}, {}, links});

    // With the scheme and host in capitals, from outside: asked, then launched.
    QString link = KestroLink::open(other).url().toString(QUrl::FullyEncoded);
    link.replace("kestro://open", "KESTRO://OPEN");
    requests.open(link);
    EXPECT_EQ(r.launches, QStringList({other + " | "}));
    EXPECT_EQ(asked, QStringList{"Open “\u2068other\u2069” in Kestro?"});
    // The application's own: no question.
    requests.open(QStringList{link}, true);
    EXPECT_EQ(r.launches.size(), 2);
    EXPECT_EQ(asked.size(), 1);

    // Malformed, unknown or huge links are dropped, and ask nothing.
    for (const QString& bad : {QStringLiteral("kestro://open"), QStringLiteral("kestro://open?path=relative/x"),
                               QStringLiteral("kestro://open?path=%2Fno%2Fsuch%2Ffolder"),
                               QStringLiteral("kestro://reveal?path=%2Ftmp"), QStringLiteral("kestro:open"),
                               QStringLiteral("kestro://delete?path=%2Ftmp"),
                               QStringLiteral("kestro://new?name=a%0Ab"),
                               "kestro://open?path=/" + QString(300000, u'x')})
        requests.open(bad);
    EXPECT_EQ(r.launches.size(), 2);
    EXPECT_EQ(asked.size(), 1);
}

TEST(OpenRequests, StartWordsSkipTheDemoPairAndResolveRelativePaths) {
    const QStringList urls = OpenRequests::fromArguments(
        {"/opt/Kestro", "-KestroDemo", "1", "docs/a b.txt", "/abs/c.txt", "https://x.org/", "kestro://open?path=%2Ft"},
        "/work/here");
    EXPECT_EQ(urls, QStringList({"file:///work/here/docs/a%20b.txt", "file:///abs/c.txt", "https://x.org/",
                                 "kestro://open?path=%2Ft"}));
    EXPECT_TRUE(OpenRequests::fromArguments({"/opt/Kestro", "-KestroDemo"}, "/").isEmpty());
}
