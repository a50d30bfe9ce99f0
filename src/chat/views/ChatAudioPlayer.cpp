/*
 * Plays one audio URL through QMediaPlayer and keeps its own position, duration and playing state,
 * in seconds. The setters signal only real changes, and while playing a timer copies the media
 * position in through report. setPosition moves just the number; seekToPosition then moves the
 * sound to it. tearDown silences the player and cuts the end-of-media connection, which toggle
 * checks before starting the timer.
 */
#include "chat/views/ChatAudioPlayer.h"

#include "platform/PinnedFile.h"

#include <QAudioOutput>
#include <QFile>
#include <QMediaPlayer>
#include <QTimer>

#include <cmath>

#include <sys/stat.h>

namespace kestro {

namespace {

// Negative, infinite and NaN values become 0. NaN never equals itself, so it would get past the
// setters' no-change test each time.
double finiteSeconds(double seconds) { return std::isfinite(seconds) && seconds > 0 ? seconds : 0; }

} // namespace

ChatAudioPlayer::ChatAudioPlayer(const QUrl& url, QObject* parent)
    : QObject(parent), m_url(url), m_player(new QMediaPlayer(this)), m_output(new QAudioOutput(this)),
      m_reports(new QTimer(this)) {
    m_player->setAudioOutput(m_output);
    m_player->setLoops(1);
    // A local file goes to the player held open, as it was checked.
    if (url.isLocalFile()) {
        m_pinned = PinnedFile::open(url.toLocalFile());
        // When the file could not be opened, the player is left without a source.
        if (m_pinned)
            m_player->setSource(m_pinned->url());
    } else if (opens(url)) {
        m_player->setSource(url);
    }
    m_reports->setInterval(kReportMs);
    connect(m_reports, &QTimer::timeout, this, &ChatAudioPlayer::report);
    m_endObserver = connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            reachedEnd();
    });
}

ChatAudioPlayer::~ChatAudioPlayer() {
    // The player goes before the file it reads is let go.
    delete m_player;
}

bool ChatAudioPlayer::opens(const QUrl& url) {
    if (url.isLocalFile()) {
        struct stat info {};
        return ::stat(QFile::encodeName(url.toLocalFile()).constData(), &info) == 0 && S_ISREG(info.st_mode);
    }
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

void ChatAudioPlayer::setPosition(double seconds) {
    seconds = finiteSeconds(seconds);
    if (seconds == m_position)
        return;
    m_position = seconds;
    Q_EMIT positionChanged();
}

void ChatAudioPlayer::setScrubbing(bool scrubbing) {
    if (scrubbing == m_isScrubbing)
        return;
    m_isScrubbing = scrubbing;
    Q_EMIT isScrubbingChanged();
}

void ChatAudioPlayer::setPlaying(bool playing) {
    if (playing == m_isPlaying)
        return;
    m_isPlaying = playing;
    Q_EMIT isPlayingChanged();
}

void ChatAudioPlayer::setDuration(double seconds) {
    seconds = finiteSeconds(seconds);
    if (seconds == m_duration)
        return;
    m_duration = seconds;
    Q_EMIT durationChanged();
}

void ChatAudioPlayer::loadDuration() {
    // The stored connection marks the work as done, so a second call does nothing.
    if (m_durationObserver)
        return;
    m_durationObserver = connect(m_player, &QMediaPlayer::durationChanged, this,
                                 [this](qint64 ms) { setDuration(double(ms) / 1000); });
    // The media may already have reported its duration before the connection was made, so the
    // current value is taken too.
    setDuration(double(m_player->duration()) / 1000);
}

void ChatAudioPlayer::toggle() {
    if (m_isPlaying) {
        m_player->pause();
        m_reports->stop();
    } else {
        m_player->play();
        if (m_endObserver)
            m_reports->start();
    }
    m_isPlaying = !m_isPlaying;
    Q_EMIT isPlayingChanged();
}

void ChatAudioPlayer::seekToPosition() { m_player->setPosition(qint64(std::llround(m_position * 1000))); }

void ChatAudioPlayer::tearDown() {
    m_player->pause();
    setPlaying(false);
    m_reports->stop();
    disconnect(m_endObserver);
    m_endObserver = {};
}

// The player's time in whole tenths of a second, as a periodic report at
// that interval gives it.
void ChatAudioPlayer::report() {
    if (m_isScrubbing)
        return;
    // 12345 ms becomes 123 tenths, then 12.3 seconds. Reports within the same tenth are equal and
    // emit nothing.
    setPosition(std::floor(double(m_player->position()) / 100) / 10);
}

void ChatAudioPlayer::reachedEnd() {
    setPlaying(false);
    m_reports->stop();
    // Rewinds so that the next toggle plays from the start. The timer is already stopped, so the
    // shown position is reset by hand.
    m_player->setPosition(0);
    setPosition(0);
}

} // namespace kestro
