/*
 * Checks how the chat's illustration card turns markup, a local file or a web address into a page
 * in a web view, and what it shows when it cannot. Preparing finishes through the event loop, so
 * the tests place a card and poll until it has a page or a problem. A web SVG and a page outside
 * the project stop before that, at a button that has to be clicked. What the page holds is read
 * back with JavaScript, and the page's own height reports drive the card's height. Tests that
 * change the shared Appearance put it back at their end.
 */
#include "chatweb/ChatWebHost.h"

#include "chat/ChatIllustrations.h"
#include "chat/views/ChatIllustrationCard.h"
#include "platform/Appearance.h"
#include "support/CountingServer.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QTimer>

#include <cmath>
#include <limits>
#include <sys/stat.h>

using namespace kestro;
using test::ChatWebHost;

namespace {

// An item carries either markup or an address. Inline items have no URL, so the card has no file
// to reveal and offers the source for copying instead.
ChatMedia inlineItem(ChatMedia::Kind kind, const QString& markup) {
    return ChatMedia{QStringLiteral("m#inline"), kind, std::nullopt, markup, std::nullopt};
}

ChatMedia urlItem(ChatMedia::Kind kind, const QUrl& url, std::optional<QString> caption = std::nullopt) {
    return ChatMedia{QStringLiteral("m#") + url.fileName(), kind, url, std::nullopt, caption};
}

// The column owns the card, which goes with the host at the latest. A test may delete it sooner,
// since a deleted QObject leaves its parent's list of children.
ChatIllustrationCard* placeIllustration(ChatWebHost& host, const ChatMedia& media) {
    auto* card = new ChatIllustrationCard(media, host.column);
    card->setGeometry(10, 10, 600, 400);
    card->show();
    return card;
}

// True for either outcome, so callers still check page() or problem(). A card waiting at its load
// button has neither: without the click this runs into the time limit.
bool preparedIn(ChatIllustrationCard* card) {
    return test::waitFor([&] { return card->page() || card->problem(); }, 60000);
}

// makeMenu may return null when there is nothing to offer; that reads as an empty list. Without a
// parent, the menu belongs to the caller.
QStringList menuItems(ChatIllustrationCard* card) {
    QStringList items;
    std::unique_ptr<QMenu> menu(card->makeMenu(nullptr));
    if (menu)
        for (QAction* action : menu->actions())
            items << action->text();
    return items;
}

// During a load the document can be without a body for a moment; that gives an empty text instead
// of a script error, so the caller can poll.
QString pageText(ChatIllustrationCard* card) {
    return ChatWebHost::js(card->webView(), QStringLiteral("document.body ? document.body.innerText : ''")).toString();
}

} // namespace

TEST(ChatIllustrationCard, HeightsStayWithinBoundsAndIgnoreAPixel) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Reports are held between 40 and 700, and no value means the height stays. From 300, a report
    // of 301 or 299 is within a pixel and ignored, while 302 is taken. From 40, a report of 0
    // becomes 40 again, so nothing changes; 9000 at 700 is the same at the upper end. NaN is
    // dropped.
    const struct {
        double current, reported;
        std::optional<double> next;
    } cases[] = {
        {160, 10, 40},   {160, 5000, 700}, {160, 300, 300}, {300, 301, std::nullopt}, {300, 299, std::nullopt},
        {300, 302, 302}, {40, 0, std::nullopt}, {700, 9000, std::nullopt}, {160, nan, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatIllustrationCard::heightAfter(c.current, c.reported), c.next) << c.current << " " << c.reported;

    // A page far taller than the card keeps the wheel: it scrolls itself.
    ChatWebHost host;
    // The second value says whether animations are on: false gives Reduce Motion here, true below
    // gives the spring.
    Appearance::shared().setPortalValues(std::nullopt, false);
    const QString tall = host.home.write("tall.html", "<!doctype html><body style='margin:0'><div id=box style='height:5000px'></div>");
    ChatIllustrationCard* card = placeIllustration(host, urlItem(ChatMedia::Kind::html, QUrl::fromLocalFile(tall)));
    EXPECT_EQ(card->webHeight(), ChatIllustrationCard::kStartHeight);
    ASSERT_TRUE(preparedIn(card));
    ASSERT_TRUE(card->webView());
    // Until the page has reported, the wheel goes on to the chat. At 5000 px the page is cut off
    // at 700 and must scroll itself; once it shrinks to 240 it fits, and the wheel is passed on
    // again.
    EXPECT_TRUE(card->webView()->passesScroll());
    ASSERT_TRUE(test::waitFor([&] { return card->webHeight() == 700; }, 60000)) << card->webHeight();
    ASSERT_TRUE(ChatWebHost::loaded(card->webView()));
    EXPECT_FALSE(card->webView()->passesScroll());
    // Under Reduce Motion the view takes each height at once.
    EXPECT_EQ(card->shownHeight(), 700);
    ChatWebHost::js(card->webView(), "document.getElementById('box').style.height = '240px'");
    ASSERT_TRUE(test::waitFor([&] { return card->webHeight() == 240; }, 60000)) << card->webHeight();
    EXPECT_EQ(card->shownHeight(), 240);
    EXPECT_TRUE(card->webView()->passesScroll());
    // Both of the page's size observers have posted 240 before a frame
    // ends: none comes after the height below.
    ASSERT_TRUE(ChatWebHost::drawn(card->webView()));

    // Otherwise it moves there along the spring.
    Appearance::shared().setPortalValues(std::nullopt, true);
    // Reported by hand while the page itself is still 240 px tall, so a late report from the page
    // would undo it.
    card->reportHeight(500);
    // webHeight() is the target and changes at once; shownHeight() follows the animation. No event
    // loop runs between these lines, so the view must still stand at 240.
    EXPECT_EQ(card->webHeight(), 500);
    EXPECT_EQ(card->shownHeight(), 240);
    EXPECT_TRUE(test::waitFor([&] { return card->shownHeight() == 500; }, 30000)) << card->shownHeight();
    // Appearance is shared by the whole process, so values left set would reach the tests that run
    // after this one.
    Appearance::shared().setPortalValues(std::nullopt, std::nullopt);
}

TEST(ChatIllustrationCard, TitlesSymbolsAndMenus) {
    ChatWebHost host;
    QStringList revealed;
    ChatContext::of(&host.window)->setMediaRoutes(
        {[&](const QUrl& url) { host.tabs << url; }, {}, [&](const QString& path) { revealed << path; }});
    const QString svgFile = host.home.write("pics/chart.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>");
    const QString page = host.home.write("pics/index.html", "<p>page</p>");
    test::CountingServer server("<svg xmlns='http://www.w3.org/2000/svg'/>", "200 OK", "image/svg+xml");

    // The title is the caption if there is one, otherwise it follows the kind: index.html without
    // a caption is "Illustration", not its file name. The spaces and newline around the first SVG
    // matter below, where the copied source must equal the markup exactly. The web SVG's menu is
    // left empty here and filled in by the loop.
    const struct {
        const char* name;
        ChatMedia media;
        QString title;
        QString symbol;
        QStringList menu;
    } cases[] = {
        {"inline svg", inlineItem(ChatMedia::Kind::svg, "  <svg xmlns='http://www.w3.org/2000/svg'/>\n"), "SVG",
         "scribble.variable", {"Open in Tab", "Copy Source"}},
        {"inline html", inlineItem(ChatMedia::Kind::html, "<b>hi</b>"), "Illustration", "sparkles.rectangle.stack",
         {"Open in Tab", "Copy Source"}},
        {"svg file", urlItem(ChatMedia::Kind::svg, QUrl::fromLocalFile(svgFile), "chart.svg"), "chart.svg",
         "scribble.variable", {"Open in Tab", "Reveal in File Manager"}},
        {"html page", urlItem(ChatMedia::Kind::html, QUrl::fromLocalFile(page)), "Illustration",
         "sparkles.rectangle.stack", {"Open in Tab", "Reveal in File Manager"}},
        {"web svg", urlItem(ChatMedia::Kind::svg, server.url("w.svg")), "SVG", "scribble.variable", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChatIllustrationCard* card = placeIllustration(host, c.media);
        EXPECT_EQ(card->title(), c.title);
        EXPECT_EQ(card->accessibleName(), c.title);
        EXPECT_EQ(card->symbol(), c.symbol);
        // Before the page is prepared there is nothing to open.
        EXPECT_FALSE(card->openButton()->isEnabled());
        EXPECT_FALSE(menuItems(card).contains("Open in Tab"));
        // Only the web SVG waits here. Without this call it would never get a page, and
        // preparedIn() would run out of time.
        if (card->isWaiting())
            card->loadWebImage();
        ASSERT_TRUE(preparedIn(card));
        ASSERT_TRUE(card->page());
        EXPECT_TRUE(card->openButton()->isEnabled());
        QStringList menu = c.menu;
        if (c.media.url && !c.media.url->isLocalFile())
            menu = QStringList{"Open in Tab"};
        EXPECT_EQ(menuItems(card), menu);
        card->openButton()->click();
        EXPECT_EQ(host.tabs.last(), *card->page());
        delete card;
    }

    // "Copy Source" copies the markup as written; "Reveal" shows the item's
    // own file, not the cached page.
    ChatIllustrationCard* inlineCard = placeIllustration(host, cases[0].media);
    ASSERT_TRUE(preparedIn(inlineCard));
    std::unique_ptr<QMenu> menu(inlineCard->makeMenu(nullptr));
    // Relies on the order checked above: the last entry is "Copy Source" for inline markup and
    // "Reveal in File Manager" for a file.
    menu->actions().last()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), *cases[0].media.markup);
    ChatIllustrationCard* fileCard = placeIllustration(host, cases[2].media);
    ASSERT_TRUE(preparedIn(fileCard));
    // An SVG file is shown through a page written to the cache folder, so the card's page and the
    // item's own file are two different paths.
    EXPECT_TRUE(fileCard->page()->toLocalFile().startsWith(ChatIllustrations::folder()));
    menu.reset(fileCard->makeMenu(nullptr));
    menu->actions().last()->trigger();
    EXPECT_EQ(revealed, QStringList{svgFile});
}

TEST(ChatIllustrationCard, WhatCannotBeShownSaysSoWithoutHoldingTheWindow) {
    ChatWebHost host;
    const QString deleted = host.home.write("gone.svg", "<svg/>");
    ASSERT_TRUE(QFile::remove(deleted));
    // In UTF-8 the byte 0xE9 opens a three-byte sequence, and neither the `t` nor the `<` that
    // follows can continue it, so decoding has to fail.
    const QString notUtf8 = host.home.write("latin1.svg", "<svg><text>\xe9t\xe9</text></svg>");
    const QString huge = host.home.file("huge.svg");
    {
        // The block closes the file before a card reads it.
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte over the limit. resize() sets the length without the test having to write that
        // much content.
        ASSERT_TRUE(file.resize(ChatIllustrationCard::kMaxFileBytes + 1));
    }
    for (const QString& path : {deleted, notUtf8, huge}) {
        SCOPED_TRACE(path.toStdString());
        ChatIllustrationCard* card = placeIllustration(host, urlItem(ChatMedia::Kind::svg, QUrl::fromLocalFile(path)));
        ASSERT_TRUE(preparedIn(card));
        EXPECT_FALSE(card->page());
        EXPECT_EQ(card->problem(), ChatIllustrationCard::kProblem);
        EXPECT_TRUE(card->problemLabel()->isVisible());
        EXPECT_EQ(card->problemLabel()->text(), QStringLiteral("Couldn’t show this illustration."));
        EXPECT_FALSE(card->webView());
        delete card;
    }

    // A FIFO where the SVG should be: the card says so, and the window's
    // event loop runs on meanwhile.
    const QString fifo = host.home.file("pipe.svg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The ticks only rise while the event loop runs. Opening a FIFO without a writer blocks, so a
    // card that opened it on the window's thread would stop the ticker and never get back to the
    // wait below.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    ChatIllustrationCard* fifoCard = placeIllustration(host, urlItem(ChatMedia::Kind::svg, QUrl::fromLocalFile(fifo)));
    ASSERT_TRUE(preparedIn(fifoCard));
    EXPECT_EQ(fifoCard->problem(), ChatIllustrationCard::kProblem);
    EXPECT_TRUE(test::waitFor([&] { return ticks > 3; }));

    // A cache folder that cannot be made.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(ChatIllustrations::folder()).path()));
    // A plain file in the folder's place makes creating the folder fail. If an earlier card had
    // already made the folder, this open would fail instead, since a directory cannot be opened
    // for writing; so this case needs an empty cache.
    QFile blocker(ChatIllustrations::folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    ChatIllustrationCard* card = placeIllustration(host, inlineItem(ChatMedia::Kind::html, "<p>never stored</p>"));
    ASSERT_TRUE(preparedIn(card));
    EXPECT_EQ(card->problem(), ChatIllustrationCard::kProblem);
}

TEST(ChatIllustrationCard, ReloadShowsAChangedPageInPlace) {
    ChatWebHost host;
    const QString page = host.home.write("site/index.html", "<p id=t>first</p>");
    ChatIllustrationCard* card = placeIllustration(host, urlItem(ChatMedia::Kind::html, QUrl::fromLocalFile(page)));
    ASSERT_TRUE(preparedIn(card));
    // A local HTML page is shown from its own address, not from a cached copy, which is why a
    // reload picks up the rewritten file.
    EXPECT_EQ(*card->page(), QUrl::fromLocalFile(page));
    ASSERT_TRUE(ChatWebHost::loaded(card->webView()));
    EXPECT_EQ(pageText(card), "first");
    host.home.write("site/index.html", "<p id=t>second</p>");
    // Kept to show that reloading reuses the same view instead of building a new one.
    ChatWebView* view = card->webView();
    card->reloadButton()->click();
    EXPECT_EQ(card->reloadToken(), 1);
    EXPECT_TRUE(test::waitFor([&] { return pageText(card) == "second"; }, 60000)) << pageText(card).toStdString();
    EXPECT_EQ(card->webView(), view);

    // Inline markup shows its cached document again.
    ChatIllustrationCard* inlineCard = placeIllustration(host, inlineItem(ChatMedia::Kind::html, "<p>same</p>"));
    ASSERT_TRUE(preparedIn(inlineCard));
    ASSERT_TRUE(ChatWebHost::loaded(inlineCard->webView()));
    const QUrl cached = *inlineCard->page();
    inlineCard->reloadButton()->click();
    EXPECT_TRUE(ChatWebHost::until(inlineCard->webView(), "document.body.innerText === 'same'"));
    EXPECT_EQ(*inlineCard->page(), cached);
}

TEST(ChatIllustrationCard, AWebSvgIsFetchedOnlyAfterLoadImage) {
    ChatWebHost host;
    test::CountingServer server(
        "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='80'><rect width='120' height='80'/></svg>",
        "200 OK", "image/svg+xml");
    ChatIllustrationCard* card = placeIllustration(host, urlItem(ChatMedia::Kind::svg, server.url("drawing.svg")));
    EXPECT_TRUE(card->isWaiting());
    EXPECT_TRUE(card->loadButton()->isVisible());
    EXPECT_EQ(card->loadButton()->accessibleName(), QStringLiteral("Load Image"));
    // Nothing is on its way: no page, and no web view to fetch one.
    EXPECT_FALSE(card->page());
    EXPECT_FALSE(card->webView());
    EXPECT_EQ(server.requests, 0);

    card->loadButton()->click();
    ASSERT_TRUE(preparedIn(card));
    ASSERT_TRUE(card->webView());
    EXPECT_FALSE(card->loadButton()->isVisible());
    // The page holds the SVG as an image element. A natural width of 120, the width in the served
    // markup, shows that it was fetched and decoded, not just referenced.
    EXPECT_TRUE(ChatWebHost::until(card->webView(),
                                   "document.images.length === 1 && document.images[0].complete && "
                                   "document.images[0].naturalWidth === 120",
                                   60000));
    // One request in all: preparing the card and showing the image do not each fetch it.
    EXPECT_EQ(server.requests, 1);
}

// Back from full screen, the page stands in its place in the card at the
// card's height; what it reported on the whole screen changed nothing.
TEST(ChatIllustrationCard, APageBackFromFullScreenKeepsItsPlaceAndHeight) {
    ChatWebHost host;
    Appearance::shared().setPortalValues(std::nullopt, true);
    const QString page = host.home.write(
        "full.html", "<!doctype html><body style='margin:0'><button id=go style='width:200px;height:120px' "
                     "onclick='document.body.requestFullscreen()'>go</button>");
    ChatIllustrationCard* card = placeIllustration(host, urlItem(ChatMedia::Kind::html, QUrl::fromLocalFile(page)));
    ASSERT_TRUE(preparedIn(card));
    ChatWebView* view = card->webView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(ChatWebHost::loaded(view));
    // webHeight() is the target, view->height() what the spring has reached. Both must be 120
    // first, or the later comparison could catch the opening animation.
    ASSERT_TRUE(test::waitFor([&] { return card->webHeight() == 120 && view->height() == 120; }, 60000))
        << card->webHeight();
    ASSERT_TRUE(ChatWebHost::drawn(view));
    const int place = card->layout()->indexOf(view);
    ASSERT_GE(place, 0);

    // Browsers grant requestFullscreen() only after a user gesture, so this has to be a click and
    // not a script call.
    ChatWebHost::click(view, QStringLiteral("#go"));
    ASSERT_TRUE(test::waitFor([&] { return view->isShowingFullScreen(); }, 60000));
    // The view has left the card's layout for the screen; its old index is what it must get back.
    EXPECT_EQ(card->layout()->indexOf(view), -1);
    EXPECT_TRUE(ChatWebHost::until(view, QStringLiteral("document.fullscreenElement === document.body"), 60000));
    EXPECT_GT(view->height(), 120);
    // Web engine views take keys through their focus proxy, not through the view widget.
    QTest::keyClick(view->focusProxy(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor([&] { return !view->isShowingFullScreen(); }, 60000));
    EXPECT_EQ(view->parentWidget(), card);
    EXPECT_EQ(card->layout()->indexOf(view), place);
    EXPECT_EQ(card->webHeight(), 120);
    EXPECT_TRUE(test::waitFor([&] { return view->height() == 120; }, 60000)) << view->height();
    Appearance::shared().setPortalValues(std::nullopt, std::nullopt);
}

// A page file the reply names outside the chat's project shows nothing, and
// runs nothing, until the user asks; then it reads only itself. One inside
// the project shows at once.
TEST(ChatIllustrationCard, APageOutsideTheProjectWaitsForShowPage) {
    ChatWebHost host;
    ChatContext::of(&host.window)->setFolder(host.home.file("project"));
    // Writing a file into it makes the project folder exist.
    host.home.write("project/keep.txt", "x");
    host.home.write("notes.txt", "private");
    // U+202E turns the text after it right to left, so this name would read as "savedlmth.png" on
    // screen. The script asks for notes.txt one folder up with a synchronous request and puts the
    // result into the title: "read:" and the text, or "refused".
    const QString saved = host.home.write(
        "Downloads/saved\u202Egnp.html",
        "<body><script>var x = new XMLHttpRequest(); try { x.open('GET', '../notes.txt', false); x.send();"
        " document.title = 'read:' + x.responseText; } catch (e) { document.title = 'refused'; }</script></body>");
    ChatIllustrationCard* card = placeIllustration(host, urlItem(ChatMedia::Kind::html, QUrl::fromLocalFile(saved)));
    // Unlike a web SVG, which waits as soon as it is placed, this card may need the event loop
    // before it knows that the file lies outside the project.
    ASSERT_TRUE(test::waitFor([&] { return card->isWaiting(); }, 60000));
    EXPECT_TRUE(card->isWaitingToShowPage());
    EXPECT_FALSE(card->webView());
    EXPECT_FALSE(card->page());
    EXPECT_TRUE(card->loadButton()->isVisible());
    EXPECT_EQ(card->loadButton()->text(), ChatIllustrationCard::kShowPage);
    EXPECT_EQ(card->loadButton()->accessibleName(), ChatIllustrationCard::kShowPage);
    // Where it is, with the name's hidden mark shown.
    EXPECT_EQ(card->loadButton()->accessibleDescription(),
              QStringLiteral("~/Downloads/saved<U+202E>gnp.html"));

    card->loadButton()->click();
    ASSERT_TRUE(preparedIn(card));
    ASSERT_TRUE(card->webView());
    EXPECT_FALSE(card->loadButton()->isVisible());
    // Before the script has set a title, the view can report one made from the file name. Skipping
    // titles that end in ".html" waits for the script's own answer.
    ASSERT_TRUE(test::waitFor([&] { return !card->webView()->title().isEmpty() &&
                                           !card->webView()->title().endsWith(u".html"); },
                              60000));
    EXPECT_EQ(card->webView()->title(), QStringLiteral("refused"));

    const QString inside = host.home.write("project/page.html", "<p>inside</p>");
    ChatIllustrationCard* insideCard = placeIllustration(host, urlItem(ChatMedia::Kind::html, QUrl::fromLocalFile(inside)));
    ASSERT_TRUE(preparedIn(insideCard));
    EXPECT_FALSE(insideCard->isWaiting());
    EXPECT_TRUE(insideCard->webView());
}
