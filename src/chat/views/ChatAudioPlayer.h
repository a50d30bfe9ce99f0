#pragma once

#include <QObject>
#include <QUrl>

#include <memory>

class QAudioOutput;
class QMediaPlayer;
class QTimer;

namespace kestro {

class PinnedFile;

// The player behind one audio card: one media player for one address, a
// file or a web address, with whether it plays, its length, its position
// and whether the user drags the position slider. It reports the position
// every 0.1 s while playing (in whole tenths), rewinds to 0 at the end of
// the sound, and never loops. It has no failure state: an address that
// cannot be played leaves its values at 0, and `toggle` still flips
// `isPlaying`. Main thread only.
class ChatAudioPlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(double position READ position WRITE setPosition NOTIFY positionChanged)
    Q_PROPERTY(bool isScrubbing READ isScrubbing WRITE setScrubbing NOTIFY isScrubbingChanged)
public:
    explicit ChatAudioPlayer(const QUrl& url, QObject* parent = nullptr);
    ~ChatAudioPlayer() override;

    // Whether a player is given the address: a web address, or a local
    // regular file (a FIFO or a device named in the agent's text would hold
    // the media backend's reader forever).
    static bool opens(const QUrl& url);

    // How often the position is reported while playing.
    static constexpr int kReportMs = 100;

    QMediaPlayer* player() const { return m_player; }
    const QUrl& url() const { return m_url; }

    bool isPlaying() const { return m_isPlaying; }
    double duration() const { return m_duration; }
    double position() const { return m_position; }
    bool isScrubbing() const { return m_isScrubbing; }
    // Written by the slider while the user drags it.
    void setPosition(double seconds);
    void setScrubbing(bool scrubbing);

    // Keeps `duration` at the length once it is known (0 when it is not a
    // finite number, as of a live stream).
    void loadDuration();
    // Plays when paused, pauses when playing.
    void toggle();
    // Moves the player exactly to `position` (the end of a drag); playing
    // or paused, it stays so.
    void seekToPosition();
    // Stops the sound and the reports; the values stay.
    void tearDown();

Q_SIGNALS:
    void isPlayingChanged();
    void durationChanged();
    void positionChanged();
    void isScrubbingChanged();

private:
    void setPlaying(bool playing);
    void setDuration(double seconds);
    void report();
    void reachedEnd();

    QUrl m_url;
    // The local file the player reads, held open while it does.
    std::unique_ptr<PinnedFile> m_pinned;
    QMediaPlayer* m_player;
    QAudioOutput* m_output;
    QTimer* m_reports;
    QMetaObject::Connection m_endObserver;
    QMetaObject::Connection m_durationObserver;
    bool m_isPlaying = false;
    double m_duration = 0;
    double m_position = 0;
    bool m_isScrubbing = false;
};

} // namespace kestro
