/*
 * Checks the chat's video card against a real QMediaPlayer: its shape, playing and pausing, full
 * screen, menus, and which addresses reach the player. Clips are generated by ffmpeg into a
 * temporary home, and a host window records what the menus ask for in lists instead of opening
 * anything. The player loads in the background, so a test that needs its state makes a card, polls
 * until the media has settled, and only then reads position and playback.
 */
#include "chat/views/ChatContext.h"
#include "chat/views/ChatVideoCard.h"
#include "support/CountingServer.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QMediaPlayer>
#include <QMenu>
#include <QVideoWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kestro;

namespace {

// A clip of `size` and `seconds` with a test picture and a tone, made by
// ffmpeg.
QString clip(const test::TempHome& home, const QString& name, QSize size, double seconds) {
    const QString path = home.file(name);
    const QString video = QStringLiteral("testsrc=size=%1x%2:rate=25:duration=%3").arg(size.width()).arg(size.height()).arg(seconds);
    const QString audio = QStringLiteral("sine=frequency=440:duration=%1").arg(seconds);
    // H.264 in yuv420p stores colour at half size in both directions, so `size` needs an even
    // width and height; 320x180 and 180x320 both fit.
    const test::ProcessResult made =
        test::run(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-y", "-f", "lavfi", "-i", video, "-f", "lavfi", "-i",
                                            audio, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path},
                  QProcessEnvironment::systemEnvironment(), 120000);
    // EXPECT, because ASSERT needs a function that returns void. The path is returned even when
    // ffmpeg failed.
    EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
    return path;
}

// The routes go in before a card is made and write to the lists through `this`, so the host must
// stay where it was built. Members are destroyed in reverse order: the window takes its child
// cards with it while `home` still exists.
struct VideoHost {
    VideoHost() {
        ChatContext::install(&window)->setMediaRoutes(
            {[this](const QUrl& url) { tabs << url; }, [this](const QString& target) { opened << target; },
             [this](const QString& path) { revealed << path; }});
        window.resize(700, 500);
        window.show();
    }
    ChatVideoCard* make(const QUrl& url) {
        auto* card = new ChatVideoCard(url, &window);
        card->resize(card->sizeHint());
        card->show();
        return card;
    }
    // Invalid media ends the wait too, so true means settled, not playable. A test that needs a
    // working clip has to rule out InvalidMedia itself.
    static bool loaded(ChatVideoCard* card) {
        return test::waitFor(
            [card] {
                const auto status = card->player()->mediaStatus();
                return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
                       status == QMediaPlayer::InvalidMedia;
            },
            60000);
    }

    test::TempHome home;
    QWidget window;
    QList<QUrl> tabs;
    QStringList opened;
    QStringList revealed;
};

QStringList texts(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        out << a->text();
    return out;
}

} // namespace

TEST(ChatVideoCard, SixteenByNineUpTo520) {
    VideoHost host;
    auto* card = host.make(QUrl::fromLocalFile(host.home.file("none.mp4")));
    // 520 * 9 / 16 = 292.5 rounds up to 293, 320 gives exactly 180, and 900 is capped at 520
    // first. The file does not exist: the shape does not wait for media.
    EXPECT_EQ(card->sizeHint(), QSize(520, 293));
    EXPECT_EQ(card->heightForWidth(320), 180);
    EXPECT_EQ(card->heightForWidth(900), 293);
    EXPECT_EQ(card->videoWidget()->aspectRatioMode(), Qt::KeepAspectRatio) << "letterboxed, never cropped";
}

// Made paused at the first frame; played, it keeps playing through a
// re-render with the same address, stops at its end and does not loop.
TEST(ChatVideoCard, PausedUntilPlayedAndKeptAcrossUpdates) {
    VideoHost host;
    const QString landscape = clip(host.home, "clip.mp4", {320, 180}, 1.5);
    const QString portrait = clip(host.home, "portrait.mp4", {180, 320}, 1.0);
    auto* card = host.make(QUrl::fromLocalFile(landscape));
    ASSERT_TRUE(VideoHost::loaded(card));
    EXPECT_NE(card->player()->mediaStatus(), QMediaPlayer::InvalidMedia);
    EXPECT_FALSE(card->isPlaying());
    EXPECT_EQ(card->player()->position(), 0);
    EXPECT_EQ(card->playButton()->accessibleName(), "Play");

    card->playButton()->click();
    // Once past 200 ms, a reload by setUrl would show as a position below `at`, while the 1.5 s
    // clip still has time left for the checks.
    ASSERT_TRUE(test::waitFor([card] { return card->player()->position() > 200; }, 60000));
    EXPECT_EQ(card->playButton()->accessibleName(), "Pause");
    const qint64 at = card->player()->position();
    card->setUrl(QUrl::fromLocalFile(landscape));
    EXPECT_TRUE(card->isPlaying());
    EXPECT_GE(card->player()->position(), at);

    ASSERT_TRUE(test::waitFor([card] { return !card->isPlaying(); }, 60000));
    EXPECT_EQ(card->player()->mediaStatus(), QMediaPlayer::EndOfMedia);
    EXPECT_EQ(card->playButton()->accessibleName(), "Play");

    // Back from full screen (which the platform may grant or not), the
    // picture is masked to the card again.
    card->setFullScreen(true);
    card->setFullScreen(false);
    EXPECT_FALSE(card->videoWidget()->isFullScreen());
    EXPECT_TRUE(test::waitFor([card] { return !card->videoWidget()->mask().isEmpty(); }));

    card->setUrl(QUrl::fromLocalFile(portrait));
    ASSERT_TRUE(VideoHost::loaded(card));
    EXPECT_FALSE(card->isPlaying());
    EXPECT_EQ(card->player()->position(), 0);
    card->playButton()->click();
    ASSERT_TRUE(test::waitFor([card] { return card->isPlaying(); }, 30000));
    card->hide();
    EXPECT_FALSE(card->isPlaying()) << "out of sight, the sound stops";
    card->show();
    // Showing the card does not resume it. The button toggles, so a click on a card that had
    // resumed would pause it and the wait would fail.
    card->playButton()->click();
    ASSERT_TRUE(test::waitFor([card] { return card->isPlaying(); }, 30000));
    delete card;
}

TEST(ChatVideoCard, MenusAndWebAddresses) {
    VideoHost host;
    const QString path = host.home.write("talk.mp4", "x");
    auto* file = host.make(QUrl::fromLocalFile(path));
    std::unique_ptr<QMenu> fileMenu(file->makeMenu(nullptr));
    EXPECT_EQ(texts(fileMenu.get()), (QStringList{"Reveal in File Manager", "Open"}));
    fileMenu->actions()[0]->trigger();
    fileMenu->actions()[1]->trigger();
    EXPECT_EQ(host.revealed, QStringList{path});
    EXPECT_EQ(host.opened, QStringList{path});

    test::CountingServer server;
    const QUrl address = server.url("videos/demo.mp4");
    auto* web = host.make(address);
    std::unique_ptr<QMenu> webMenu(web->makeMenu(nullptr));
    EXPECT_EQ(texts(webMenu.get()), QStringList{"Open in Tab"});
    webMenu->actions()[0]->trigger();
    EXPECT_EQ(host.tabs, QList<QUrl>{address});

    // Nothing is fetched before play.
    ASSERT_TRUE(VideoHost::loaded(file));
    // Waiting for the other card's player ran the event loop, so a request by this one had time to
    // arrive before the count is read.
    EXPECT_EQ(server.requests, 0);
    EXPECT_TRUE(web->player()->source().isEmpty());
    EXPECT_FALSE(web->fullScreenButton()->isEnabled());
    web->setFullScreen(true);
    EXPECT_FALSE(web->videoWidget()->isFullScreen());
    web->playButton()->click();
    // The source is set within the click; the request follows later. A player may ask for the same
    // file more than once, hence at least one.
    EXPECT_EQ(web->player()->source(), address);
    EXPECT_TRUE(test::waitFor([&] { return server.requests >= 1; }, 30000));

    // A FIFO named as a clip is never handed to the player.
    const QString fifo = host.home.file("pipe.mp4");
    // Opening a FIFO for reading blocks until something opens it for writing, and nothing here
    // does, so a player given this path could hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    auto* pipe = host.make(QUrl::fromLocalFile(fifo));
    pipe->playButton()->click();
    EXPECT_TRUE(pipe->player()->source().isEmpty());
    EXPECT_FALSE(pipe->isPlaying());

    // Only a web page is fetched on play; anything else stays put.
    auto* other = host.make(QUrl("ftp://example.com/a.mp4"));
    other->playButton()->click();
    EXPECT_TRUE(other->player()->source().isEmpty());
}
