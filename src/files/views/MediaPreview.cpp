/*
 * Plays one local movie or sound and keeps a button, a seek bar and a time label in step with the
 * player. The constructor builds the widgets and connects the signals; from then on the player's
 * changes of state, duration and position lead to updateControls, which reads the player's current
 * values afresh. Input runs the other way, from button and slider to the player, and m_seeking
 * keeps playback from moving the slider while the user holds it. An error hides the controls and
 * shows a message.
 */
#include "files/views/MediaPreview.h"

#include "kit/FontSize.h"
#include "kit/Shades.h"
#include "platform/Symbols.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QPainter>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <algorithm>
#include <climits>

namespace kestro {

namespace {

// Drops the fraction of a second and pads the seconds: 65,400 ms is 65 s, so "1:05". Minutes don't
// roll over into hours: 3,600,000 ms gives "60:00".
QString clock(qint64 ms) {
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

MediaPreview::MediaPreview(const QString& path, bool video, QWidget* parent)
    : QWidget(parent), m_player(new QMediaPlayer(this)), m_audio(new QAudioOutput(this)) {
    setAccessibleName(video ? QStringLiteral("Movie") : QStringLiteral("Sound"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (video) {
        m_video = new QVideoWidget(this);
        m_video->setAspectRatioMode(Qt::KeepAspectRatio);
        layout->addWidget(m_video, 1);
        m_player->setVideoOutput(m_video);
    } else {
        // With no picture to fill the space, this stretch and the one after the controls centre
        // them vertically.
        layout->addStretch(1);
    }
    m_problem = new QLabel(this);
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setAlignment(Qt::AlignCenter);
    m_problem->setWordWrap(true);
    m_problem->hide();
    layout->addWidget(m_problem, 1);
    auto* controls = new QWidget(this);
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(12, 8, 12, 8);
    m_play = new QToolButton(controls);
    m_play->setAutoRaise(true);
    m_play->setIconSize(QSize(20, 20));
    m_seek = new QSlider(Qt::Horizontal, controls);
    m_seek->setAccessibleName(QStringLiteral("Seek"));
    m_seek->setRange(0, 0);
    m_time = new QLabel(controls);
    m_time->setTextFormat(Qt::PlainText);
    m_time->setFont(FontSize::sized(m_time->font(), 11));
    row->addWidget(m_play);
    row->addWidget(m_seek, 1);
    row->addWidget(m_time);
    layout->addWidget(controls);
    if (!video)
        layout->addStretch(1);

    m_player->setAudioOutput(m_audio);
    m_player->setSource(QUrl::fromLocalFile(path));
    connect(m_play, &QToolButton::clicked, this, [this] {
        if (m_player->playbackState() == QMediaPlayer::PlayingState)
            m_player->pause();
        else
            m_player->play();
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &MediaPreview::updateControls);
    connect(m_player, &QMediaPlayer::durationChanged, this, &MediaPreview::updateControls);
    connect(m_player, &QMediaPlayer::positionChanged, this, &MediaPreview::updateControls);
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this, video, controls] {
        // A player with nothing to play is no use: the reason takes its place.
        m_problem->setText(video ? QStringLiteral("This movie can’t be played.")
                                 : QStringLiteral("This sound can’t be played."));
        m_problem->setToolTip(m_player->errorString());
        QPalette palette = m_problem->palette();
        palette.setColor(QPalette::WindowText, Shades::secondary(this));
        m_problem->setPalette(palette);
        if (m_video)
            m_video->hide();
        controls->hide();
        m_problem->show();
    });
    // While the handle is held, updateControls leaves the slider alone; the player moves only on
    // release.
    connect(m_seek, &QSlider::sliderPressed, this, [this] { m_seeking = true; });
    connect(m_seek, &QSlider::sliderReleased, this, [this] {
        m_seeking = false;
        m_player->setPosition(m_seek->value());
    });
    // Clicks in the groove and key steps arrive here. The signal comes before the slider's value
    // changes, so the seek waits for the event loop and then reads the new value. Drags are left
    // to sliderReleased.
    connect(m_seek, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove)
            QTimer::singleShot(0, this, [this] { m_player->setPosition(m_seek->value()); });
    });
    // No signal has come yet, so this call gives the button its first icon and name.
    updateControls();
}

// Stopped while the child widgets still exist, since a change of state runs updateControls, which
// uses them.
MediaPreview::~MediaPreview() { m_player->stop(); }

// Asks for the label's own hidden flag, so the reason is reported even when the preview itself is
// not on screen.
QString MediaPreview::problem() const { return m_problem->isHidden() ? QString() : m_problem->text(); }

// Nothing here resumes playback when the preview is shown again.
void MediaPreview::hideEvent(QHideEvent* event) {
    m_player->pause();
    QWidget::hideEvent(event);
}

void MediaPreview::updateControls() {
    const bool playing = m_player->playbackState() == QMediaPlayer::PlayingState;
    const QString name = playing ? QStringLiteral("Pause") : QStringLiteral("Play");
    m_play->setIcon(Symbols::icon(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
                                  Shades::primary(this), 0.125));
    QPalette timePalette = m_time->palette();
    timePalette.setColor(QPalette::WindowText, Shades::secondary(this));
    m_time->setPalette(timePalette);
    m_play->setToolTip(name);
    m_play->setAccessibleName(name);
    const qint64 duration = std::max<qint64>(m_player->duration(), 0);
    // The slider counts milliseconds in an int, so longer durations are capped at INT_MAX, about
    // 24.8 days.
    m_seek->setRange(0, int(std::min<qint64>(duration, INT_MAX)));
    if (!m_seeking)
        m_seek->setValue(int(std::min<qint64>(m_player->position(), INT_MAX)));
    m_time->setText(clock(m_player->position()) + QStringLiteral(" / ") + clock(duration));
}

} // namespace kestro
