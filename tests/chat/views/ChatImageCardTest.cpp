/*
 * Drives image cards through loading, waiting, picture and failure, and then through their menus,
 * copying and viewer. Cards live in a host window whose media routes write to lists, so a test can
 * see what a card asked for without anything being opened. A file card starts loading when it is
 * made, while a web card waits until it is clicked or told to load. Loading ends later, so tests
 * wait for a card to settle before they check its face, and small local servers count the requests
 * that web cards make.
 */
#include "chat/ChatMediaExtractor.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatImageCard.h"
#include "chat/views/ChatImageViewer.h"
#include "files/views/PreviewWidget.h"
#include "support/CountingServer.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QtMath>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kestro;

namespace {

struct ImageCardHost {
    ImageCardHost() {
        // The routes capture this host, so what cards ask for lands in its own lists and one test
        // cannot see another's.
        ChatContext::install(&window)->setMediaRoutes(
            {[this](const QUrl& url) { tabs.append(url); }, [this](const QString& target) { opened.append(target); },
             [this](const QString& path) { revealed.append(path); }});
        window.resize(700, 500);
        window.show();
    }
    // The window is the card's parent and deletes it, so tests need not, though one may delete a
    // card early.
    ChatImageCard* make(const QUrl& url, std::optional<QString> caption = std::nullopt) {
        auto* card = new ChatImageCard(ChatMedia{"m#1", ChatMedia::Kind::image, url, std::nullopt, caption}, &window);
        card->show();
        return card;
    }
    // Settled means only that the card is no longer loading. A web card that still waits for its
    // click passes at once, so start it first and check the face afterwards.
    static bool settles(ChatImageCard* card) {
        return test::waitFor([card] { return card->face() != ChatImageCard::Face::loading; }, 60000);
    }
    QString picture(const QString& name, QSize size) const {
        return home.write(name, test::pngBytes(size));
    }

    test::TempHome home;
    QWidget window;
    QList<QUrl> tabs;
    QStringList opened;
    QStringList revealed;
};

// A separator has no text, so it appears as an empty string in the lists that tests compare.
QStringList imageMenuTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    return texts;
}

// Gives the first action with exactly this text, or null. Callers trigger the result directly, so
// they have to name an entry that the menu holds.
QAction* imageMenuAction(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace

TEST(ChatImageCard, PicturesKeepTheirWidthUpTo520) {
    ImageCardHost host;
    auto* small = host.make(QUrl::fromLocalFile(host.picture("small.png", QSize(300, 200))));
    auto* large = host.make(QUrl::fromLocalFile(host.picture("large.png", QSize(2000, 1000))), QString("Sales"));
    EXPECT_EQ(small->face(), ChatImageCard::Face::loading);
    // Until the picture's size is known the card asks for a fixed 240 by 160.
    EXPECT_EQ(small->sizeHint(), QSize(240, 160));
    ASSERT_TRUE(ImageCardHost::settles(small));
    ASSERT_TRUE(ImageCardHost::settles(large));
    EXPECT_EQ(small->face(), ChatImageCard::Face::picture);
    EXPECT_EQ(small->sizeHint(), QSize(300, 200));
    // 2000 by 1000 is scaled by 520/2000, or 0.26, to 520 by 260. The 300 wide picture is under
    // the limit and is not enlarged.
    EXPECT_EQ(large->sizeHint(), QSize(520, 260));
    // A narrower row shrinks it at its aspect; a tall one is never cut.
    EXPECT_EQ(large->heightForWidth(200), 100);
    // Only the width is limited: 100 is under 520, so the height of 900 stays as it is.
    EXPECT_EQ(ChatImageCard::fitted(QSizeF(100, 900), 520), QSizeF(100, 900));

    EXPECT_EQ(small->accessibleName(), "Image");
    EXPECT_EQ(small->toolTip(), "");
    EXPECT_EQ(large->accessibleName(), "Sales");
    EXPECT_EQ(test::shownToolTip(large->toolTip()), "Sales");
}

// A screenshot is kept at the width the card shows, not whole: a reply
// showing hundreds would hold gigabytes. Copy Image still gives the whole
// picture, read from the file again.
TEST(ChatImageCard, KeepsALargePictureAtTheSizeShownAndCopiesItWhole) {
    ImageCardHost host;
    auto* card = host.make(QUrl::fromLocalFile(host.picture("shot.png", QSize(1920, 1080))));
    ASSERT_TRUE(ImageCardHost::settles(card));
    // The kept width is in device pixels and rounded up: 520 on a plain screen, 780 at a ratio of
    // 1.5.
    EXPECT_EQ(card->image().width(), qCeil(ChatImageCard::kMaxWidth * card->devicePixelRatioF()));
    // 1080 × 520 / 1920 is 292.5, which becomes 293.
    EXPECT_EQ(card->sizeHint(), QSize(520, 293));

    // Cleared first, so a picture left by another test cannot satisfy the wait. The wait is needed
    // because the file is read again for the copy.
    QGuiApplication::clipboard()->clear();
    card->copyImage();
    EXPECT_TRUE(test::waitFor([] { return QGuiApplication::clipboard()->image().size() == QSize(1920, 1080); }));
}

// Whatever the agent's text names as a picture, the card ends in the
// failure face and the window keeps going: nothing that is not a regular
// file of at most 64 MB is read.
TEST(ChatImageCard, UnreadableFilesGiveTheFailureFace) {
    ImageCardHost host;
    const QString fifo = host.home.file("pipe.png");
    // Opening a pipe to read blocks until someone writes to it, and here nobody does. A card that
    // simply opened the path would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = host.home.file("huge.png");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Gives the file its length without writing any data. 100 MB is over the 64 MB limit, and
        // the enclosing block closes the file before a card looks at it.
        ASSERT_TRUE(file.resize(100LL * 1024 * 1024));
    }
    const QString text = host.home.write("notes.png", "not a picture");
    // In order: a pipe, a device that never ends, a file over the limit, text under a picture's
    // name, and a file that does not exist.
    for (const QString& path : {fifo, QString("/dev/zero"), huge, text, host.home.file("gone.png")}) {
        auto* card = host.make(QUrl::fromLocalFile(path));
        ASSERT_TRUE(ImageCardHost::settles(card)) << path.toStdString();
        EXPECT_EQ(card->face(), ChatImageCard::Face::failed) << path.toStdString();
        EXPECT_EQ(card->accessibleDescription(), "Couldn’t load image");
        // A failed card has nothing to open or copy, so it offers no menu and a click opens no
        // viewer.
        EXPECT_EQ(card->makeMenu(&host.window), nullptr);
        card->click();
        EXPECT_EQ(card->viewer(), nullptr);
    }
    // With no address there is nothing to load, so the card has failed as soon as it is built and
    // needs no wait. It has no parent, so the test deletes it.
    auto* missing = new ChatImageCard(ChatMedia{"m#2", ChatMedia::Kind::image, std::nullopt, "<svg/>", std::nullopt});
    EXPECT_EQ(missing->face(), ChatImageCard::Face::failed);
    delete missing;
}

// A web picture is fetched only when the user asks for it.
TEST(ChatImageCard, WebPictureWaitsForItsClick) {
    ImageCardHost host;
    test::CountingServer server(test::pngBytes(QSize(400, 100)), "200 OK", "image/png");
    const QUrl address = server.url("charts/sales%20q1.png");
    auto* card = host.make(address);
    EXPECT_EQ(card->face(), ChatImageCard::Face::waiting);
    EXPECT_EQ(card->accessibleName(), "Load Image");
    // The description names the host alone, while the tooltip gives the whole address in its
    // encoded form.
    EXPECT_EQ(card->accessibleDescription(), "127.0.0.1");
    EXPECT_EQ(test::shownToolTip(card->toolTip()), address.toString(QUrl::FullyEncoded));
    // While a file card loads and settles, the web card asks for nothing.
    auto* other = host.make(QUrl::fromLocalFile(host.picture("a.png", QSize(10, 10))));
    // Waiting for the file card keeps the event loop running, which gives an unwanted request from
    // the web card time to show up in the count.
    ASSERT_TRUE(ImageCardHost::settles(other));
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests, 0);

    card->click();
    EXPECT_EQ(card->face(), ChatImageCard::Face::loading);
    ASSERT_TRUE(ImageCardHost::settles(card));
    EXPECT_EQ(card->face(), ChatImageCard::Face::picture);
    EXPECT_EQ(card->image().size(), QSize(400, 100));
    EXPECT_EQ(server.requests, 1);

    test::CountingServer errorPage("<html><body>Not here</body></html>", "404 Not Found", "text/html");
    auto* failing = host.make(errorPage.url("missing.png"));
    failing->click();
    ASSERT_TRUE(ImageCardHost::settles(failing));
    EXPECT_EQ(failing->face(), ChatImageCard::Face::failed);
    // The answer here is a success, so the status alone cannot decide: the card must also fail
    // when the body is no picture. The count of one shows that it does not try again.
    test::CountingServer htmlAsImage("<html>a login page</html>", "200 OK", "text/html");
    auto* notAnImage = host.make(htmlAsImage.url("chart.png"));
    notAnImage->loadWebImage();
    ASSERT_TRUE(ImageCardHost::settles(notAnImage));
    EXPECT_EQ(notAnImage->face(), ChatImageCard::Face::failed);
    EXPECT_EQ(htmlAsImage.requests, 1);

    // A card removed while its picture comes drops it.
    auto* gone = host.make(server.url("late.png"));
    gone->loadWebImage();
    delete gone;
    EXPECT_TRUE(test::waitFor([&] { return server.requests >= 1; }));
}

TEST(ChatImageCard, MenusByKindOfAddress) {
    ImageCardHost host;
    const QString path = host.picture("my chart.png", QSize(40, 30));
    auto* file = host.make(QUrl::fromLocalFile(path));
    ASSERT_TRUE(ImageCardHost::settles(file));
    // The menu has no parent, so the test owns it and must free it.
    std::unique_ptr<QMenu> fileMenu(file->makeMenu(nullptr));
    EXPECT_EQ(imageMenuTexts(fileMenu.get()),
              (QStringList{"Open Large", "Reveal in File Manager", "", "Copy Image", "Copy Path"}));
    imageMenuAction(fileMenu.get(), "Copy Path")->trigger();
    // The name holds a space, so this shows that the plain path is copied and not an encoded
    // address.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), path);
    imageMenuAction(fileMenu.get(), "Copy Image")->trigger();
    // Checked without a wait: for a picture this small the copy must be done when trigger()
    // returns, unlike the scaled one in the test above.
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(40, 30));
    imageMenuAction(fileMenu.get(), "Reveal in File Manager")->trigger();
    EXPECT_EQ(host.revealed, QStringList{path});

    test::CountingServer server(test::pngBytes(QSize(20, 20)), "200 OK", "image/png");
    // The escapes matter: a QUrl turned to text in its default form shows %20 as a space, and such
    // a link would no longer be the one that was given.
    const QUrl address = server.url("a%20b.png?size=%22large%22");
    auto* web = host.make(address);
    web->loadWebImage();
    ASSERT_TRUE(ImageCardHost::settles(web));
    std::unique_ptr<QMenu> webMenu(web->makeMenu(nullptr));
    EXPECT_EQ(imageMenuTexts(webMenu.get()), (QStringList{"Open Large", "Open in Tab", "", "Copy Image", "Copy Link"}));
    imageMenuAction(webMenu.get(), "Copy Link")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address.toString(QUrl::FullyEncoded));
    // Spells the escapes out, because the check above uses QUrl to build its expected value.
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("a%20b.png?size=%22large%22"));
    imageMenuAction(webMenu.get(), "Open in Tab")->trigger();
    EXPECT_EQ(host.tabs, QList<QUrl>{address});
    EXPECT_TRUE(host.opened.isEmpty());
}

TEST(ChatImageCard, ViewerShowsTheFileOrTheBitmapAndClosesOnEscape) {
    const auto media = [](std::optional<QUrl> url, std::optional<QString> caption) {
        return ChatMedia{"m#1", ChatMedia::Kind::image, url, std::nullopt, caption};
    };
    // The caption comes first, then the file name from the address, and "Image" when there is
    // neither.
    EXPECT_EQ(ChatImageViewer::title(media(QUrl("https://example.com/a/chart.png"), QString("Revenue"))), "Revenue");
    EXPECT_EQ(ChatImageViewer::title(media(QUrl("https://example.com/a/chart.png"), std::nullopt)), "chart.png");
    // A caption that is present but empty counts as none, so the file name is used.
    EXPECT_EQ(ChatImageViewer::title(media(QUrl::fromLocalFile("/x/my plot.png"), QString())), "my plot.png");
    EXPECT_EQ(ChatImageViewer::title(media(std::nullopt, std::nullopt)), "Image");

    ImageCardHost host;
    const QString path = host.picture("plot.png", QSize(64, 48));
    auto* file = host.make(QUrl::fromLocalFile(path));
    ASSERT_TRUE(ImageCardHost::settles(file));
    // The card is 64 by 48 here, so the point lies inside it.
    QTest::mouseClick(file, Qt::LeftButton, {}, QPoint(30, 20));
    ASSERT_TRUE(file->viewer());
    ChatImageViewer* viewer = file->viewer();
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->windowModality(), Qt::WindowModal);
    EXPECT_GE(viewer->minimumSize().width(), 640);
    EXPECT_GE(viewer->minimumSize().height(), 480);
    EXPECT_EQ(viewer->size(), QSize(960, 720));
    ASSERT_TRUE(viewer->preview());
    EXPECT_EQ(viewer->preview()->url(), path);
    ASSERT_TRUE(viewer->revealButton());
    EXPECT_EQ(viewer->revealButton()->accessibleName(), "Reveal in File Manager");
    viewer->revealButton()->click();
    EXPECT_EQ(host.revealed, QStringList{path});
    QTest::keyClick(viewer, Qt::Key_Escape);
    // The card lets go of its viewer some time after the key press, so the wait is needed, and the
    // viewer pointer above must not be used from here on.
    EXPECT_TRUE(test::waitFor([file] { return file->viewer() == nullptr; }));

    test::CountingServer server(test::pngBytes(QSize(30, 30)), "200 OK", "image/png");
    auto* web = host.make(server.url("p.png"), QString("A caption that is far too long to fit on one line of the "
                                                       "viewer's header, however wide the window is made by "
                                                       "the person looking at it, so it is cut at its end"));
    web->loadWebImage();
    ASSERT_TRUE(ImageCardHost::settles(web));
    web->openViewer();
    ASSERT_TRUE(web->viewer());
    // A web picture has no file on this computer, so there is nothing to reveal and no file
    // preview; the viewer works from the bitmap the card holds.
    EXPECT_EQ(web->viewer()->revealButton(), nullptr);
    EXPECT_EQ(web->viewer()->preview(), nullptr);
    // 0x2026 is the ellipsis, so the long caption was cut to fit the header.
    EXPECT_TRUE(web->viewer()->titleLabel()->text().endsWith(QChar(0x2026)));
    web->viewer()->doneButton()->click();
    EXPECT_TRUE(test::waitFor([web] { return web->viewer() == nullptr; }));
}
