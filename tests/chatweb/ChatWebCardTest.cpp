/*
 * Checks the chat cards that hold a web view: the web player and the embed. A web address or an
 * embed has only a play button until it is clicked, while a local file gets its view at once. The
 * tests count what reaches a local server, and read and drive the page with JavaScript and real
 * key or mouse events. The later ones check that one view and its page survive a repeated address
 * and a trip to full screen, and that they go when the card goes.
 */
#include "chatweb/ChatWebHost.h"

#include "browser/PageServer.h"
#include "chat/views/ChatWebCard.h"
#include "support/CountingServer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>

using namespace kestro;
using test::ChatWebHost;

namespace {

// A minute of a still VP8 picture without sound (8 KB), copied into the
// test's folder: long enough to keep playing on a busy machine.
QString webmClip(const test::TempHome& home, const QString& name) {
    const QString path = home.file(name);
    // QFile::copy() does not overwrite, so each name can be used only once per home.
    EXPECT_TRUE(QFile::copy(QStringLiteral(KESTRO_FIXTURES_DIR "/media/still-minute.webm"), path));
    return path;
}

// The column goes last, as the card's parent, after the arguments the caller gives. The card sets
// its own height for the width of 600, and its maximum width still applies: a player card ends up
// 520 wide.
template <typename Card, typename... Args>
Card* place(ChatWebHost& host, Args&&... args) {
    auto* card = new Card(std::forward<Args>(args)..., host.column);
    card->setGeometry(10, 10, 600, card->heightForWidth(600));
    card->show();
    return card;
}

} // namespace

TEST(ChatWebCard, AWebPlayerOnTheWebLoadsNothingBeforeItsClick) {
    ChatWebHost host;
    // The body need not be playable: this test looks only at requests and at what the view was
    // told to show.
    test::CountingServer server("not really a video", "200 OK", "video/webm");
    auto* card = place<ChatWebPlayerCard>(host, server.url(QStringLiteral("clip.webm")), std::nullopt);
    EXPECT_EQ(card->webView(), nullptr);
    ASSERT_TRUE(card->playButton());
    EXPECT_EQ(card->accessibleName(), QStringLiteral("clip.webm"));
    EXPECT_EQ(card->playButton()->accessibleName(), QStringLiteral("Play"));
    EXPECT_EQ(server.requests, 0);

    QTest::mouseClick(card->playButton(), Qt::LeftButton);
    ASSERT_TRUE(card->webView());
    // The click swaps the button for the view, so a pointer to the button must not be kept across
    // it.
    EXPECT_EQ(card->playButton(), nullptr);
    EXPECT_EQ(*card->webView()->coordinator()->content(), ChatWebContent::page(server.url(QStringLiteral("clip.webm"))));
    EXPECT_TRUE(test::waitFor([&] { return server.requests > 0; }, 60000));
}

TEST(ChatWebCard, AnEmbedMakesItsWebViewOnlyOnTheClick) {
    ChatWebHost host;
    test::PageServer server;
    server.pages[QStringLiteral("/embed/abc")] = "<title>player</title>";
    auto* card = place<ChatEmbedCard>(host, server.url(QStringLiteral("/embed/abc")));
    EXPECT_EQ(card->webView(), nullptr);
    EXPECT_EQ(card->accessibleName(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(card->findChildren<ChatWebView*>().size(), 0);
    card->playButton()->click();
    ASSERT_TRUE(card->webView());
    EXPECT_EQ(card->webView()->coordinator()->content()->kind, ChatWebContent::Kind::Embed);
    EXPECT_TRUE(test::waitFor([&] { return server.requested.contains(QStringLiteral("/embed/abc")); }, 60000));
    EXPECT_TRUE(card->webView()->passesScroll());

    // The service is matched by whole domain: "notyoutube.com" ends in "youtube.com" but is
    // another site, so it keeps its own host name.
    for (const auto& [player, name] : std::initializer_list<std::pair<const char*, const char*>>{
             {"https://www.youtube.com/embed/x", "YouTube"},
             {"https://www.youtube-nocookie.com/embed/x", "YouTube"},
             {"https://player.vimeo.com/video/1", "Vimeo"},
             {"https://notyoutube.com/embed/x", "notyoutube.com"}})
        EXPECT_EQ(ChatEmbedCard::serviceName(QUrl(QString::fromLatin1(player))), QString::fromLatin1(name)) << player;
}

TEST(ChatWebCard, ShapesAStripAndA16By9Card) {
    ChatWebHost host;
    const QUrl ogg = QUrl::fromLocalFile(host.home.write(QStringLiteral("sound.ogg"), "x"));
    auto* strip = place<ChatWebPlayerCard>(host, ogg, 64);
    EXPECT_EQ(strip->heightForWidth(600), 64);
    EXPECT_EQ(strip->height(), 64);
    EXPECT_EQ(strip->maximumWidth(), 520);
    ASSERT_TRUE(strip->webView()) << "a local file loads at once";
    EXPECT_EQ(strip->webView()->geometry(), strip->rect());

    // The name is reserved and never resolves, which does not matter, as nothing loads before a
    // click. Heights are 9/16 of the width, capped at 520: 520 gives 292.5, rounded to 293, 900
    // gives the same, and 320 gives 180.
    auto* video = place<ChatWebPlayerCard>(host, QUrl(QStringLiteral("https://example.invalid/v.webm")), std::nullopt);
    EXPECT_EQ(video->heightForWidth(520), 293);
    EXPECT_EQ(video->heightForWidth(900), 293);
    EXPECT_EQ(video->heightForWidth(320), 180);
    EXPECT_EQ(video->maximumWidth(), 520);
}

TEST(ChatWebCard, TheSameAddressAgainKeepsAPlayingVideoPlaying) {
    ChatWebHost host;
    const QUrl clip = QUrl::fromLocalFile(webmClip(host.home, QStringLiteral("clip.webm")));
    auto* card = place<ChatWebPlayerCard>(host, clip, std::nullopt);
    ChatWebView* view = card->webView();
    ASSERT_TRUE(view);
    const QString video = QStringLiteral("document.querySelector('video')");
    ASSERT_TRUE(ChatWebHost::until(view, video + QStringLiteral(" && ") + video + QStringLiteral(".readyState >= 2")));
    EXPECT_TRUE(ChatWebHost::js(view, video + QStringLiteral(".paused")).toBool()) << "nothing plays by itself";
    // The user's Space on the page plays it.
    ASSERT_TRUE(test::waitFor(
        [&] {
            // Focus and key are given anew on each try, since a press can come before the page is
            // ready to take it.
            view->focusProxy()->setFocus();
            QTest::keyClick(view->focusProxy(), Qt::Key_Space);
            return ChatWebHost::until(view, QStringLiteral("!") + video + QStringLiteral(".paused"), 3000);
        },
        60000));
    // Attached after the first load, so it counts only new ones. A reload would also start the
    // clip from 0 and paused; instead the time has to run on, from 1.2 past 1.5 for example, in
    // the same view.
    QSignalSpy starts(view->page(), &QWebEnginePage::loadStarted);
    const double before = ChatWebHost::js(view, video + QStringLiteral(".currentTime")).toDouble();
    card->setUrl(clip);
    EXPECT_EQ(card->webView(), view);
    EXPECT_TRUE(ChatWebHost::until(view, video + QStringLiteral(".currentTime > %1").arg(before + 0.3)));
    EXPECT_FALSE(ChatWebHost::js(view, video + QStringLiteral(".paused")).toBool());
    EXPECT_EQ(starts.count(), 0);
    // Removing the card ends the sound.
    delete card;
}

// A page element (a video) fills the screen from its card: the same view
// and page leave the card for a window of the screen's size, and Escape
// brings them back into the card's shape. A card that goes meanwhile takes
// its view along.
TEST(ChatWebCard, AnElementFillsTheScreenAndComesBackIntoItsCard) {
    ChatWebHost host;
    const QUrl page = QUrl::fromLocalFile(
        host.home.write(QStringLiteral("full.html"),
                        "<!doctype html><body style='margin:0'><button id=go style='width:200px;height:80px' "
                        "onclick='document.body.requestFullscreen()'>go</button>"));
    auto* card = place<ChatWebPlayerCard>(host, page, std::nullopt);
    ChatWebView* view = card->webView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(ChatWebHost::loaded(view));
    ASSERT_TRUE(ChatWebHost::drawn(view));
    // Taken before the trip, to compare on return. The mask must not be empty here, or its loss on
    // the screen and its return to the card would prove nothing.
    const QWebEnginePage* shown = view->page();
    const QRect inCard = view->geometry();
    const QRegion shape = view->mask();
    ASSERT_FALSE(shape.isEmpty());

    ChatWebHost::click(view, QStringLiteral("#go"));
    ASSERT_TRUE(test::waitFor([&] { return view->isShowingFullScreen(); }, 60000));
    EXPECT_TRUE(view->isWindow());
    EXPECT_EQ(view->size(), view->screen()->size());
    EXPECT_TRUE(view->mask().isEmpty());
    EXPECT_EQ(view->page(), shown);
    EXPECT_TRUE(ChatWebHost::until(view, QStringLiteral("document.fullscreenElement === document.body"), 60000));

    QTest::keyClick(view->focusProxy(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor([&] { return !view->isShowingFullScreen(); }, 60000));
    EXPECT_EQ(view->parentWidget(), card);
    EXPECT_EQ(view->geometry(), inCard);
    EXPECT_EQ(view->mask(), shape);
    EXPECT_EQ(view->page(), shown);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(ChatWebHost::until(view, QStringLiteral("document.fullscreenElement === null"), 60000));

    // A card that goes while its view fills the screen takes it along.
    ASSERT_TRUE(ChatWebHost::drawn(view));
    ChatWebHost::click(view, QStringLiteral("#go"));
    ASSERT_TRUE(test::waitFor([&] { return view->isShowingFullScreen(); }, 60000));
    // Turns null when the view is destroyed; the plain `view` pointer must not be used after the
    // card is deleted.
    const QPointer<ChatWebView> kept(view);
    delete card;
    EXPECT_TRUE(test::waitFor(
        [&] {
            // A view released with deleteLater() goes only when its DeferredDelete event is
            // delivered, and Qt holds such events back in some nested event processing. Sending
            // them here lets the wait see the end of the view.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return kept.isNull();
        },
        60000));
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<ChatWebView*>(window));
}
