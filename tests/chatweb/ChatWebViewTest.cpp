/*
 * Drives live Qt WebEngine views through ChatWebHost and checks how a chat card loads, sizes,
 * navigates and recovers. The usual path is to write HTML into the host's temporary home, make a
 * view on its file URL, wait until the page has loaded, then act on it by script, mouse or wheel.
 * Results come back as script values, the view's title, the tabs the host recorded, or signals.
 * Rendering runs in other processes, so tests wait on conditions instead of expecting an immediate
 * effect, and spies are attached before the action they watch.
 */
#include "chatweb/ChatWebHost.h"

#include "browser/PageServer.h"
#include "support/ProgramPulse.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QWheelEvent>

#include <cmath>

#include <signal.h>

using namespace kestro;
using test::ChatWebHost;

namespace {

// Initialised with this file's statics, so the registration happens before the tests run. Nothing
// reads the pointer again; the audio test reaches the same service through test::programPulse().
const auto* const kPulse = test::registerProgramPulse(true);

// Writes the page under the temporary home, which is also the folder the host sets as the chat's
// project, so pages made this way count as inside the project.
QUrl fileUrl(const test::TempHome& home, const QString& name, const QByteArray& html) {
    return QUrl::fromLocalFile(home.write(name, html));
}

} // namespace

TEST(ChatWebView, TheEmbedPageAndTheSizingScriptAreTheirFixedBytes) {
    // The address carries a quote and a script tag on purpose: put unencoded into the iframe's src
    // attribute, the quote would close it and the rest would become markup.
    const QUrl player(QStringLiteral("https://www.youtube.com/embed/abc_12?start=5&x=\"><script>"));
    const QString page = ChatWebView::embedPage(player);
    const QString encoded = player.toString(QUrl::FullyEncoded);
    EXPECT_FALSE(encoded.contains(u'"')) << "the address cannot end the attribute";
    // The page is a fixed 207-character head, the encoded address and a fixed 156-character tail.
    // This is an assertion that stops the test because the slices below cut at offset 207 and mean
    // nothing if the sizes differ.
    ASSERT_EQ(page.size(), 207 + encoded.size() + 156);
    EXPECT_EQ(page.mid(207, encoded.size()), encoded);
    EXPECT_TRUE(page.left(207).endsWith(QStringLiteral("<body><iframe src=\"")));
    EXPECT_TRUE(page.startsWith(QStringLiteral("<!doctype html><html><head><meta name=\"viewport\" "
                                               "content=\"width=device-width\">\n<style>")));
    EXPECT_TRUE(page.endsWith(QStringLiteral("></iframe></body></html>")));
    // Line feeds after the viewport tag and after the head, nowhere else.
    EXPECT_EQ(page.count(u'\n'), 2);
    // The text searched for is 20 characters long, so its index plus 20 is the character right
    // after it. The next line does the same with the 7 characters of the closing head tag.
    EXPECT_EQ(page.indexOf(u'\n'), page.indexOf(QStringLiteral("width=device-width\">")) + 20);
    EXPECT_EQ(page.lastIndexOf(u'\n'), page.indexOf(QStringLiteral("</head>")) + 7);
    EXPECT_EQ(ChatWebView::embedBase(), QUrl(QStringLiteral("https://kestro-embed.invalid/")));

    const QByteArray script = ChatWebView::sizingScript().toUtf8();
    // Size and line feeds are counted on the UTF-8 bytes. Eleven line feeds make twelve lines, the
    // last without one, so even a change of indentation in the script fails here.
    EXPECT_EQ(script.size(), 501);
    EXPECT_EQ(script.count('\n'), 11);
    EXPECT_TRUE(script.startsWith("(function() {\n  function post() {\n"));
    EXPECT_TRUE(script.endsWith("\n  post();\n})();"));
}

TEST(ChatWebView, ReportsThePagesHeightAsItLaysOut) {
    ChatWebHost host;
    // The host makes views 300 pixels tall, so these heights lie below, at, just above and far
    // above the view's own. A page of 10 must report 10, not the 300 of the card around it.
    for (const int height : {10, 300, 301, 302, 5000}) {
        SCOPED_TRACE(height);
        QList<double> reports;
        const QUrl page = fileUrl(host.home, QStringLiteral("h%1.html").arg(height),
                                  QStringLiteral("<!doctype html><body style='margin:0'><div id=box style='height:%1px'></div>")
                                      .arg(height)
                                      .toUtf8());
        // The callback holds a reference to this round's list, so the view must not outlive the
        // round; the delete at the end of the loop body sees to that.
        ChatWebView* view = host.make(ChatWebContent::page(page), true, 0, [&](double h) { reports << h; });
        // Only the latest report has to match, since a page may report other heights while it is
        // still laying out. The -1 in the message stands for no report at all.
        ASSERT_TRUE(test::waitFor([&] { return !reports.isEmpty() && reports.last() == height; }, 60000))
            << (reports.isEmpty() ? -1 : reports.last());
        // It reports again when the page changes size.
        ChatWebHost::js(view, QStringLiteral("document.getElementById('box').style.height = '%1px'").arg(height + 7));
        // The box grows by 7, for example from 300 to 307, without a new load, so the report can
        // only come from the page noticing its own change of size. Calling last() is fine here
        // because the wait above proved the list is not empty.
        EXPECT_TRUE(test::waitFor([&] { return reports.last() == height + 7; }, 30000)) << reports.last();
        delete view;
    }
}

TEST(ChatWebView, AViewMadeWithoutAHeightCallbackNeverReportsOne) {
    ChatWebHost host;
    const QUrl page = fileUrl(host.home, QStringLiteral("quiet.html"),
                              "<body style='margin:0'><div id=box style='height:50px'></div>"
                              "<script>window.webkit && window.webkit.messageHandlers && "
                              "window.webkit.messageHandlers.kestroSize && document.title = 'bridge';</script>");
    ChatWebView* view = host.make(ChatWebContent::page(page));
    ASSERT_TRUE(ChatWebHost::loaded(view));
    int reports = 0;
    // Content and token are those the view was made with, so this apply starts no load. The
    // callback is handed over late, and the test expects it to stay unused: whether heights are
    // reported was settled when the view was made.
    view->apply(ChatWebContent::page(page), true, 0, [&](double) { ++reports; });
    // A post imitating the script reaches nothing either.
    ChatWebHost::js(view, QStringLiteral("console.debug('\\u0001kestroSize\\u0001' + 120);"
                                         "document.getElementById('box').style.height = '90px'"));
    // Scripts sent to one page run in order and js() waits for each answer, so once this title is
    // read back the imitated post and the resize have both been carried out.
    ChatWebHost::js(view, QStringLiteral("document.title = 'after'"));
    EXPECT_TRUE(ChatWebHost::until(view, QStringLiteral("document.title === 'after'")));
    EXPECT_EQ(reports, 0);
    EXPECT_NE(view->title(), QStringLiteral("bridge")) << "no handler is installed";
}

TEST(ChatWebView, LoadsOnlyWhenTheContentOrTheTokenChanges) {
    ChatWebHost host;
    const QUrl first = fileUrl(host.home, QStringLiteral("first.html"), "<title>first</title>");
    const QUrl second = fileUrl(host.home, QStringLiteral("second.html"), "<title>second</title>");
    ChatWebView* view = host.make(ChatWebContent::page(first), true, 3);
    ASSERT_TRUE(ChatWebHost::loaded(view));
    // Attached after the first load is complete, so it counts only the loads that the apply calls
    // below cause.
    QSignalSpy starts(view->page(), &QWebEnginePage::loadStarted);
    // The mark lives in the document's global object. A load replaces that object, so reading the
    // mark back tells a kept page (1) from a reloaded one (undefined).
    ChatWebHost::js(view, QStringLiteral("window.mark = 1"));

    // Only the scroll flag differs from what the view already has. It must take effect at once,
    // without costing the page its state.
    view->apply(ChatWebContent::page(first), false, 3, {});
    EXPECT_FALSE(view->passesScroll());
    EXPECT_EQ(ChatWebHost::js(view, QStringLiteral("window.mark")).toInt(), 1) << "the same value keeps the page";

    view->apply(ChatWebContent::page(first), true, 4, {});
    // Waiting for the mark to vanish comes first in the condition, because the old document is
    // itself complete and would satisfy the readyState part before the reload begins.
    ASSERT_TRUE(ChatWebHost::until(view, QStringLiteral("window.mark === undefined && document.readyState === 'complete'")));
    EXPECT_EQ(view->url(), first) << "a new token reloads in place";
    EXPECT_EQ(view->coordinator()->reloadToken(), 4);

    // Other content loads whatever the token; an embed of the same address
    // is other content.
    view->apply(ChatWebContent::page(second), true, 4, {});
    EXPECT_TRUE(test::waitFor([&] { return view->title() == QStringLiteral("second"); }, 60000));
    EXPECT_EQ(*view->coordinator()->content(), ChatWebContent::page(second));
    // Both are built from the same address, so the kind of content has to take part in the
    // comparison; otherwise switching a card from page to embed would not load.
    EXPECT_NE(ChatWebContent::page(second), ChatWebContent::embed(second));
    // One load for token 3 becoming 4 and one for the second page. A third would mean that the
    // apply with unchanged content and token had loaded too.
    EXPECT_EQ(starts.count(), 2);
}

namespace {

// Kills every renderer the views run in (the chat's local pages share one).
void killRenderers(const QList<ChatWebView*>& views) {
    // A set, because views sharing a renderer give the same pid, and a second kill of a process
    // already gone could fail and break the assertion below.
    QSet<qint64> pids;
    for (ChatWebView* view : views)
        pids.insert(view->page()->renderProcessPid());
    for (const qint64 pid : pids) {
        // The check must come before the kill: on POSIX a pid of 0 signals the caller's whole
        // process group and -1 nearly all processes the user may signal. A failed assertion leaves
        // only this helper, not the calling test.
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0) << pid;
    }
}

// Whether a load that went well finished since the spy started.
bool loadedWell(const QSignalSpy& finished) {
    // The signal's one argument tells whether the load succeeded. Failed loads are passed over
    // rather than ending the search, since a good one may follow.
    for (const QList<QVariant>& call : finished)
        if (call.value(0).toBool())
            return true;
    return false;
}

} // namespace

TEST(ChatWebView, PagesReloadOnceAfterTheirRendererEndsAndThenStayBlank) {
    ChatWebHost host;
    const QUrl first = fileUrl(host.home, QStringLiteral("one.html"), "<title>one</title>one");
    const QUrl second = fileUrl(host.home, QStringLiteral("two.html"), "<title>two</title>two");
    ChatWebView* one = host.make(ChatWebContent::page(first));
    ChatWebView* two = host.make(ChatWebContent::page(second));
    two->move(20, 340);
    const QList<ChatWebView*> views{one, two};
    for (ChatWebView* view : views) {
        ASSERT_TRUE(ChatWebHost::loaded(view));
        ChatWebHost::js(view, QStringLiteral("window.mark = 1"));
    }
    // Sharing matters to what follows: a single kill ends both pages, and each has to recover on
    // its own.
    EXPECT_EQ(one->page()->renderProcessPid(), two->page()->renderProcessPid()) << "one renderer for both";

    // The renderer ends: each page loads again by itself. (A script sent
    // right after the end goes to the dead renderer and is never answered:
    // the loads are waited for first.)
    std::vector<std::unique_ptr<QSignalSpy>> finished;
    // The spies are in place before the kill, so a reload that finishes quickly cannot slip by
    // unseen.
    for (ChatWebView* view : views)
        finished.push_back(std::make_unique<QSignalSpy>(view->page(), &QWebEnginePage::loadFinished));
    killRenderers(views);
    for (size_t i = 0; i < finished.size(); ++i)
        ASSERT_TRUE(test::waitFor([&] { return loadedWell(*finished[i]); }, 90000)) << i;
    for (ChatWebView* view : views) {
        EXPECT_TRUE(ChatWebHost::until(view, QStringLiteral("window.mark === undefined && "
                                                            "document.readyState === 'complete'")));
        // The line may not exist yet, so the pointer is tested before its visibility. Either no
        // line or a hidden one will do after a successful reload.
        EXPECT_FALSE(view->leftBlankLine() && view->leftBlankLine()->isVisible());
    }
    EXPECT_EQ(one->title(), QStringLiteral("one"));
    EXPECT_EQ(two->title(), QStringLiteral("two"));

    // It ends again right after: the pages stay blank and say so.
    std::vector<std::unique_ptr<QSignalSpy>> started;
    // Fresh spies, made after the first recovery has finished, so the reloads it caused are not
    // counted against the expected zero.
    for (ChatWebView* view : views)
        started.push_back(std::make_unique<QSignalSpy>(view->page(), &QWebEnginePage::loadStarted));
    killRenderers(views);
    for (ChatWebView* view : views) {
        ASSERT_TRUE(test::waitFor([&] { return view->leftBlankLine() && view->leftBlankLine()->isVisible(); },
                                  60000));
        EXPECT_EQ(view->leftBlankLine()->text(), QStringLiteral("This page crashed again and was left blank."));
        // The line's geometry is relative to the view, while the view's is relative to the column.
        // Moving the line by the view's position puts both in the column's coordinates: a line at
        // y 100 in the view at y 340 is compared at 440.
        EXPECT_TRUE(view->geometry().contains(view->leftBlankLine()->geometry().translated(view->pos())));
    }
    // Lets events already queued be handled, so a reload that was merely posted would show up in
    // the counts.
    QTest::qWait(0);
    for (const auto& spy : started)
        EXPECT_EQ(spy->count(), 0) << "no reload after the second end";
    // Saves a picture for people to look at when the variable names a folder; the outcome of the
    // test does not depend on it.
    if (qEnvironmentVariableIsSet("KESTRO_SCREENSHOTS") && host.window.screen())
        host.window.screen()
            ->grabWindow(host.window.winId())
            .save(QDir(qEnvironmentVariable("KESTRO_SCREENSHOTS")).filePath(QStringLiteral("chat-page-left-blank.png")));

    // The user's reload brings the page back and takes the line away.
    QSignalSpy back(one->page(), &QWebEnginePage::loadFinished);
    one->page()->triggerAction(QWebEnginePage::Reload);
    ASSERT_TRUE(test::waitFor([&] { return loadedWell(back); }, 90000));
    EXPECT_FALSE(one->leftBlankLine()->isVisible());
    EXPECT_TRUE(ChatWebHost::until(one, QStringLiteral("document.title === 'one'")));
    // Recovery by hand is per page: reloading the first must not clear the notice on the second,
    // which is still blank.
    EXPECT_TRUE(two->leftBlankLine()->isVisible());
}

TEST(ChatWebView, LinksToOtherPagesOpenBrowserTabsAndAnchorsStay) {
    ChatWebHost host;
    const QUrl other = fileUrl(host.home, QStringLiteral("other.html"), "<title>other</title>");
    const QUrl page = fileUrl(host.home, QStringLiteral("links.html"),
                              "<body style='margin:0'><a id=anchor href='#part'>anchor</a><br>"
                              "<a id=other href='other.html'>other</a><br>"
                              "<a id=window href='other.html' target='_blank'>window</a>"
                              "<div style='height:2000px'></div><p id=part>part</p>");
    ChatWebView* view = host.make(ChatWebContent::page(page));
    ASSERT_TRUE(ChatWebHost::loaded(view));

    ChatWebHost::click(view, QStringLiteral("#anchor"));
    // Both parts are needed: the hash shows that the link was followed inside the document, the
    // scroll position that the page really moved to the target.
    ASSERT_TRUE(ChatWebHost::until(view, QStringLiteral("location.hash === '#part' && window.scrollY > 0")));
    EXPECT_TRUE(host.tabs.isEmpty());

    // Clicked only once the scroll back is drawn: input goes by what the
    // compositor last drew, which a loaded machine may not have redrawn yet.
    ChatWebHost::js(view, QStringLiteral("window.scrollTo(0, 0)"));
    ASSERT_TRUE(ChatWebHost::drawn(view));
    ChatWebHost::click(view, QStringLiteral("#other"));
    ASSERT_TRUE(test::waitFor([&] { return host.tabs.size() == 1; }, 30000));
    EXPECT_EQ(host.tabs.first(), other);
    // The same target through target='_blank', which asks the engine for a new window rather than
    // a navigation. It has to end up in the same tab route, as a second entry.
    ChatWebHost::click(view, QStringLiteral("#window"));
    ASSERT_TRUE(test::waitFor([&] { return host.tabs.size() == 2; }, 30000));
    EXPECT_EQ(host.tabs.last(), other);
    EXPECT_EQ(ChatWebHost::js(view, QStringLiteral("location.pathname")).toString(), page.path())
        << "the card keeps its page";
}

TEST(ChatWebView, ALinkInsideAnEmbedNavigatesThere) {
    ChatWebHost host;
    test::PageServer server;
    server.pages[QStringLiteral("/player")] = "<a id=next href='/next' style='display:block;height:200px'>next</a>";
    server.pages[QStringLiteral("/next")] = "<title>next</title>next";
    ChatWebView* view = host.make(ChatWebContent::embed(server.url(QStringLiteral("/player"))));
    ASSERT_TRUE(test::waitFor([&] { return server.requested.contains(QStringLiteral("/player")); }, 60000));
    ASSERT_TRUE(ChatWebHost::loaded(view));
    // The view's own document is the wrapper page, and the player sits in its iframe, so the view
    // reports the wrapper's base address and not the server's.
    EXPECT_EQ(view->url(), ChatWebView::embedBase());
    // The iframe fills the card: a click in its top corner is on the link.
    ASSERT_TRUE(test::waitFor([&] { return view->focusProxy(); }, 30000));
    // Scripts sent by js() run in the wrapper and cannot find the link inside the iframe, so the
    // click goes to a fixed point. Loading the wrapper does not prove that the frame takes input
    // yet, hence up to 20 clicks with 3 seconds each, about a minute in all.
    bool clicked = false;
    for (int tries = 0; tries < 20 && !clicked; ++tries) {
        QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, QPoint(20, 20));
        clicked = test::waitFor([&] { return server.requested.contains(QStringLiteral("/next")); }, 3000);
    }
    EXPECT_TRUE(clicked);
    // Within an embed the frame itself moves on, unlike a link on a page card, which would have
    // added a tab here.
    EXPECT_TRUE(host.tabs.isEmpty());
}

// A page that asks for a login gets none: the server is asked once, with no
// credentials, and its own page for the refusal shows (left unanswered, the
// engine would ask again and again with an empty login, then show an error).
TEST(ChatWebView, APageAskingForALoginGetsNone) {
    ChatWebHost host;
    test::PageServer server;
    server.pages[QStringLiteral("/private")] = "<title>Members only</title>Sign in first.";
    server.guard(QStringLiteral("/private"));
    ChatWebView* view = host.make(ChatWebContent::page(server.url(QStringLiteral("/private"))));
    ASSERT_TRUE(test::waitFor([&] { return view->title() == QStringLiteral("Members only"); }, 60000))
        << view->title().toStdString();
    // Counted only once the title shows, so a repeated request made on the way to that page would
    // already be included.
    EXPECT_EQ(server.requested.count(QStringLiteral("/private")), 1);
    EXPECT_EQ(server.authorizations.value(0), QByteArray());
}

// A window the page's script opens is the page's choice of address: asked for
// after the user's click, never without one.
TEST(ChatWebView, WindowOpenAsksForATabOnlyAfterTheUsersClick) {
    ChatWebHost host;
    const QUrl page = fileUrl(host.home, QStringLiteral("open.html"),
                              "<body style='margin:0'><button id=go style='width:200px;height:80px' "
                              "onclick=\"window.open('https://example.invalid/clicked')\">go</button>"
                              "<script>window.open('https://example.invalid/unasked');"
                              "setTimeout(function(){ window.open('https://example.invalid/later');"
                              " document.title = 'tried'; }, 100);</script>");
    ChatWebView* view = host.make(ChatWebContent::page(page));
    // The title is set after the second unasked call, so by now one window.open has run during
    // parsing and one from the timer, neither with a click before it.
    ASSERT_TRUE(ChatWebHost::until(view, QStringLiteral("document.title === 'tried'")));
    EXPECT_FALSE(host.asks());
    ChatWebHost::click(view, QStringLiteral("#go"));
    QMessageBox* question = host.question();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->informativeText(), QStringLiteral("https://example.invalid/clicked"));
    EXPECT_TRUE(host.tabs.isEmpty());
    // goAhead() gives null when the box has no button with the accept role, so this is asserted
    // before the button is used.
    ASSERT_TRUE(ChatWebHost::goAhead(question));
    ChatWebHost::goAhead(question)->click();
    ASSERT_TRUE(test::waitFor([&] { return !host.tabs.isEmpty(); }, 30000));
    // Gives a second, unwanted tab the chance to arrive before the whole list is compared, which
    // then proves there was exactly one.
    QTest::qWait(0);
    EXPECT_EQ(host.tabs, QList<QUrl>{QUrl(QStringLiteral("https://example.invalid/clicked"))});
}

TEST(ChatWebView, TheWheelScrollsTheTranscriptWhilePassing) {
    ChatWebHost host;
    const QUrl page = fileUrl(host.home, QStringLiteral("tall.html"),
                              "<!doctype html><body><div style='height:5000px'>tall</div>"
                              "<script>window.wheels = 0; addEventListener('wheel', function () { ++wheels; });</script>");
    for (const bool passes : {true, false}) {
        SCOPED_TRACE(passes);
        // The passing round leaves the transcript scrolled, and the second round expects the bar
        // at 0, so each round starts from the top.
        host.area->verticalScrollBar()->setValue(0);
        ChatWebView* view = host.make(ChatWebContent::page(page), passes);
        ASSERT_TRUE(ChatWebHost::loaded(view));
        ASSERT_TRUE(test::waitFor([&] { return view->focusProxy(); }, 30000));
        ASSERT_TRUE(ChatWebHost::drawn(view));
        const QPoint at(300, 150);
        const QPoint global = view->focusProxy()->mapToGlobal(at);
        QTest::mouseMove(view->focusProxy(), at);
        const auto wheels = [&] { return ChatWebHost::js(view, QStringLiteral("window.wheels")).toInt(); };
        // One notch at a time, as a hand turns the wheel: the engine drops
        // the first notch of a scroll that reaches a page before it can tell
        // what lies under the pointer, and takes the notches that follow
        // within half a second for the same scroll, dropped as well. A
        // stream of notches would never end that scroll.
        const bool moved = test::waitFor(
            [&] {
                // An angle delta of 120 is one notch of a common wheel, and the negative sign
                // scrolls down, the only way the bar can move from 0.
                QWheelEvent wheel(at, global, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                                  Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(view->focusProxy(), &wheel);
                // Two seconds is longer than the half second in which notches count as one scroll,
                // so a dropped notch is followed by a new scroll. Either effect ends the wait;
                // which one it was is judged afterwards.
                return test::waitFor(
                    [&] { return host.area->verticalScrollBar()->value() > 0 || wheels() > 0; }, 2000);
            },
            90000);
        ASSERT_TRUE(moved);
        if (passes) {
            EXPECT_GT(host.area->verticalScrollBar()->value(), 0);
            EXPECT_EQ(wheels(), 0) << "the page never sees the wheel";
        } else {
            EXPECT_EQ(host.area->verticalScrollBar()->value(), 0);
            EXPECT_GT(wheels(), 0);
        }
        // The next view gets the same place in the column, so this one is removed first to keep
        // the two from overlapping.
        delete view;
    }
}

TEST(ChatWebView, AudioThatAPageStartsByItselfStaysSilent) {
    ASSERT_TRUE(test::programPulse().isReady());
    ChatWebHost host;
    const int rate = 16000;
    // Three seconds at 16000 samples a second give 48000 samples. The loop below fills them with a
    // 440 Hz sine of amplitude 8000, so the file holds real sound.
    std::vector<int16_t> samples(size_t(3 * rate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * double(i) / rate));
    ASSERT_TRUE(test::writeWav(host.home.file(QStringLiteral("tone.wav")), samples, rate));
    const QUrl page = fileUrl(host.home, QStringLiteral("autoplay.html"),
                              "<audio id=a src='tone.wav' autoplay></audio><script>"
                              "var a = document.getElementById('a');"
                              "a.addEventListener('canplaythrough', function () {"
                              "  a.play().then(function () { document.title = 'played'; },"
                              "                function (e) { document.title = 'refused ' + e.name; });"
                              "});</script>");
    ChatWebView* view = host.make(ChatWebContent::page(page));
    // Waits for either outcome, so that a page allowed to play fails the comparison below straight
    // away instead of running into the timeout.
    ASSERT_TRUE(test::waitFor([&] { return view->title().startsWith(QStringLiteral("refused")) ||
                                           view->title() == QStringLiteral("played"); },
                              60000));
    EXPECT_EQ(view->title(), QStringLiteral("refused NotAllowedError"));
    EXPECT_TRUE(ChatWebHost::js(view, QStringLiteral("document.getElementById('a').paused")).toBool());
    EXPECT_EQ(ChatWebHost::js(view, QStringLiteral("document.getElementById('a').currentTime")).toDouble(), 0);
    // Nothing ever opened a stream on the sink.
    QProcess list;
    // Points pactl at the sound server the test program uses; with the ordinary environment it
    // might list the streams of the desktop session instead.
    list.setProcessEnvironment(test::programPulse().environment());
    list.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    ASSERT_TRUE(list.waitForFinished(30000));
    // The short listing has one line for each playing stream, so empty output means there is none
    // on that server.
    EXPECT_EQ(list.readAllStandardOutput().trimmed(), QByteArray());
}
