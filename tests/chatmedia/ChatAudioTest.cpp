/*
 * Tests the audio card and its player with real playback of short tones written to a temporary
 * home. The player tests drive ChatAudioPlayer directly; the card tests click the button and move
 * the slider, then read the player behind them. Playback runs on its own clock, so the tests wait
 * for a condition with a generous limit instead of sleeping for a set time. Two units meet here:
 * the player's position() is in seconds, while QMediaPlayer and the slider count milliseconds.
 * Tests that use a player first check that the program's pulse, registered once for all of them,
 * is ready.
 */
#include "chat/views/ChatAudioCard.h"
#include "chat/views/ChatAudioPlayer.h"
#include "chat/views/ChatContext.h"
#include "support/ProgramPulse.h"
#include "support/CountingServer.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QMediaPlayer>
#include <QMenu>
#include <QSlider>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>

using namespace kestro;

namespace {

// Set up as a global so that the registration happens before main() runs the tests.
const auto* const kPulse = test::registerProgramPulse(true);

// A tone of `seconds` as a WAV file.
QString tone(const test::TempHome& home, const QString& name, double seconds) {
    // At 16000 samples a second a tone of 1.0 s has 16000 samples; the peak of 8000 stays well
    // inside the range of int16_t.
    const int rate = 16000;
    std::vector<int16_t> samples(size_t(seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * double(i) / rate));
    const QString path = home.file(name);
    // EXPECT and not ASSERT, because ASSERT returns without a value and so can't be used in a
    // function that returns the path.
    EXPECT_TRUE(test::writeWav(path, samples, rate));
    return path;
}

bool isTenth(double seconds) { return std::abs(seconds * 10 - std::round(seconds * 10)) < 1e-9; }

} // namespace

TEST(ChatAudioCard, FormatsMinutesAndSeconds) {
    // The cases fix the rules: fractions are cut off, not rounded (59.9 is "0:59"), minutes run on
    // past the hour (3600 is "60:00"), and negative or undefined times show as "0:00".
    const QList<std::pair<double, QString>> cases = {{0, "0:00"},   {5.9, "0:05"},    {59.9, "0:59"},
                                                     {60, "1:00"},  {65, "1:05"},     {599, "9:59"},
                                                     {600, "10:00"}, {3600, "60:00"}, {-1, "0:00"},
                                                     {NAN, "0:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(ChatAudioCard::format(seconds), text) << seconds;
}

// A clip played to its end reports whole tenths, then stands at 0, not
// playing; the next press plays it from the start.
TEST(ChatAudioPlayer, PlaysToTheEndAndRewinds) {
    ASSERT_TRUE(test::programPulse().isReady());
    test::TempHome home;
    const QString path = tone(home, "beep.wav", 1.0);
    // The player must be built before the swap below, as this is when it gets hold of the file.
    // Opening the FIFO by name later would wait for a writer that never comes.
    ChatAudioPlayer player(QUrl::fromLocalFile(path));
    // A FIFO that takes the file's name once it was checked never reaches
    // the player: it reads the file it was handed.
    const QString fifo = home.file("swap.wav");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // rename() replaces the sound in one step, so the path now leads to the FIFO.
    ASSERT_EQ(::rename(QFile::encodeName(fifo).constData(), QFile::encodeName(path).constData()), 0);
    player.loadDuration();
    ASSERT_TRUE(test::waitFor([&] { return player.duration() > 0; }, 30000));
    EXPECT_NEAR(player.duration(), 1.0, 0.05);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.position(), 0);
    EXPECT_NE(player.player()->playbackState(), QMediaPlayer::PlayingState) << "nothing sounds before a press";

    QList<double> reported;
    // Connected only now, so the list holds the reports of this playback and none from loading.
    QObject::connect(&player, &ChatAudioPlayer::positionChanged, [&] { reported << player.position(); });
    player.toggle();
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(test::waitFor([&] { return !player.isPlaying(); }, 60000));
    EXPECT_EQ(player.position(), 0);
    EXPECT_EQ(player.player()->position(), 0);
    ASSERT_GE(reported.size(), 3);
    EXPECT_EQ(reported.last(), 0);
    // The last report is the rewind to 0 and is left out: in a run such as 0.1, 0.2 … 1.0, 0 it
    // would break the rule that positions never go back.
    for (qsizetype i = 0; i + 1 < reported.size(); ++i) {
        EXPECT_TRUE(isTenth(reported[i])) << reported[i];
        if (i > 0) {
            EXPECT_GE(reported[i], reported[i - 1]);
        }
    }

    player.toggle();
    ASSERT_TRUE(test::waitFor([&] { return player.position() > 0; }, 30000));
    // A position above 0 but below the clip's length shows that the second press started over and
    // did not stay at the end.
    EXPECT_LT(player.position(), 1.0);
    player.tearDown();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_NE(player.player()->playbackState(), QMediaPlayer::PlayingState);
    // A second tearDown() must be harmless and leave the player stopped.
    player.tearDown();
    EXPECT_FALSE(player.isPlaying());
}

TEST(ChatAudioPlayer, ScrubbingHoldsTheReportsAndSeeksExactly) {
    ASSERT_TRUE(test::programPulse().isReady());
    test::TempHome home;
    ChatAudioPlayer player(QUrl::fromLocalFile(tone(home, "long.wav", 3.0)));
    player.loadDuration();
    player.toggle();
    ASSERT_TRUE(test::waitFor([&] { return player.position() >= 0.2; }, 30000));
    player.setScrubbing(true);
    // Moves only the position the player shows; the sound goes on from where it was, as the next
    // lines check.
    player.setPosition(2.5);
    const qint64 at = player.player()->position();
    // Waits until 300 ms more have played, time enough for reports that would overwrite 2.5 if
    // scrubbing did not hold them back.
    ASSERT_TRUE(test::waitFor([&] { return player.player()->position() >= at + 300; }, 30000));
    EXPECT_EQ(player.position(), 2.5) << "reports leave the dragged position alone";
    // Paused before the seek, so that playback can't move the position on before it is compared
    // with exactly 500 ms.
    player.toggle();
    player.setPosition(0.5);
    player.setScrubbing(false);
    player.seekToPosition();
    EXPECT_EQ(player.player()->position(), 500);
    EXPECT_FALSE(player.isPlaying());
    player.tearDown();
}

// An address that does not play still flips the button and stays at 0.
TEST(ChatAudioCard, MissingFileTogglesAndStaysAtZero) {
    ASSERT_TRUE(test::programPulse().isReady());
    test::TempHome home;
    QWidget window;
    auto* card = new ChatAudioCard(QUrl::fromLocalFile(home.file("gone.mp3")), "gone.mp3", &window);
    window.show();
    ASSERT_TRUE(card->player());
    EXPECT_EQ(card->timeText(), "0:00 / 0:00");
    // The slider counts milliseconds, so 0.1 s is 100, even though no duration is known.
    EXPECT_EQ(card->slider()->maximum(), 100) << "the range is at least 0.1 s";
    card->playButton()->click();
    EXPECT_TRUE(card->player()->isPlaying());
    EXPECT_EQ(card->playButton()->accessibleName(), "Pause");
    card->playButton()->click();
    EXPECT_EQ(card->playButton()->accessibleName(), "Play");
    EXPECT_EQ(card->timeText(), "0:00 / 0:00");

    // A FIFO named as a sound is never handed to the player.
    const QString fifo = home.file("pipe.wav");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    auto* pipe = new ChatAudioCard(QUrl::fromLocalFile(fifo), "pipe.wav", &window);
    // The window is already visible, and Qt does not show a child added after that until it is
    // asked to.
    pipe->show();
    ASSERT_TRUE(pipe->player());
    EXPECT_TRUE(pipe->player()->player()->source().isEmpty());
    pipe->playButton()->click();
    EXPECT_TRUE(pipe->player()->isPlaying());
    EXPECT_EQ(pipe->timeText(), "0:00 / 0:00");
    EXPECT_FALSE(ChatAudioPlayer::opens(QUrl::fromLocalFile("/dev/zero")));
    EXPECT_FALSE(ChatAudioPlayer::opens(QUrl("ftp://example.com/a.mp3")));
    // QUrl turns the scheme into lower case when it parses the address, so capitals make no
    // difference.
    EXPECT_TRUE(ChatAudioPlayer::opens(QUrl("HTTPS://example.com/a.mp3")));
}

TEST(ChatAudioCard, PlaysSeeksAndStopsWhenHidden) {
    ASSERT_TRUE(test::programPulse().isReady());
    test::TempHome home;
    QWidget window;
    QStringList revealed;
    // The routes have to be installed on the window for the card inside it to find; only the
    // third, which reveals a path, is given here.
    ChatContext::install(&window)->setMediaRoutes({{}, {}, [&](const QString& path) { revealed << path; }});
    const QString path = tone(home, "three seconds.wav", 3.0);
    auto* card = new ChatAudioCard(QUrl::fromLocalFile(path), "three seconds.wav", &window);
    window.show();
    ChatAudioPlayer* first = card->player();
    ASSERT_TRUE(first);
    // The duration arrives some time after the card is shown, so the text is waited for and not
    // compared at once.
    ASSERT_TRUE(test::waitFor([&] { return card->timeText() == "0:00 / 0:03"; }, 30000)) << card->timeText().toStdString();
    EXPECT_EQ(card->slider()->maximum(), 3000);
    EXPECT_EQ(card->playButton()->accessibleName(), "Play");

    // A drag released at 0.5 s seeks there exactly.
    card->slider()->setSliderDown(true);
    card->slider()->setValue(500);
    EXPECT_TRUE(first->isScrubbing());
    EXPECT_EQ(first->position(), 0.5);
    card->slider()->setSliderDown(false);
    EXPECT_FALSE(first->isScrubbing());
    EXPECT_EQ(first->player()->position(), 500);

    card->playButton()->click();
    EXPECT_EQ(card->playButton()->accessibleName(), "Pause");
    // Starting from the 0.5 s of the drag, 0.7 is reached only if the sound really plays on from
    // there.
    ASSERT_TRUE(test::waitFor([&] { return first->position() >= 0.7; }, 30000));
    card->hide();
    // The old player is still read after the card is hidden, so hiding must stop it without
    // deleting it on the spot. Once the card is shown again the pointer is only compared.
    EXPECT_FALSE(first->isPlaying());
    EXPECT_NE(first->player()->playbackState(), QMediaPlayer::PlayingState);
    card->show();
    ASSERT_TRUE(card->player());
    EXPECT_NE(card->player(), first);
    EXPECT_FALSE(card->player()->isPlaying());
    EXPECT_EQ(card->player()->position(), 0);

    // The menu is made without a parent, so the test owns it and has to delete it.
    std::unique_ptr<QMenu> menu(card->makeMenu(nullptr));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Reveal in File Manager");
    menu->actions()[0]->trigger();
    // The route gets the plain path with its space, not a percent-encoded address.
    EXPECT_EQ(revealed, QStringList{path});
}

// A web address is asked for nothing before the first press of play.
TEST(ChatAudioCard, WebAddressWaitsForThePress) {
    ASSERT_TRUE(test::programPulse().isReady());
    test::CountingServer server;
    QWidget window;
    auto* card = new ChatAudioCard(server.url("talk.mp3"), "talk.mp3", &window);
    // A local file in the same window for contrast: it has a player as soon as it is shown, even
    // though the file does not exist.
    auto* file = new ChatAudioCard(QUrl::fromLocalFile("/nonexistent/a.wav"), "a.wav", &window);
    window.show();
    EXPECT_EQ(card->player(), nullptr);
    EXPECT_FALSE(card->slider()->isVisible());
    EXPECT_EQ(card->makeMenu(nullptr), nullptr);
    ASSERT_TRUE(file->player());
    // Gives a request that was sent too early the chance to reach the server before the count is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests, 0);
    card->playButton()->click();
    ASSERT_TRUE(card->player());
    EXPECT_TRUE(card->player()->isPlaying());
    // At least one and not exactly one, since a media backend may ask for the same address several
    // times.
    EXPECT_TRUE(test::waitFor([&] { return server.requests >= 1; }, 30000));
}
