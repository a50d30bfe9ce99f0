/*
 * Wires a media player, a video widget and a hand-painted control bar into one card. load() gives
 * the player a pinned local file at once, while a web address waits for togglePlay() to hand it
 * over. m_sourceSet records whether the player has a source, and drawing, full screen and the
 * first frame depend on it. Player signals update the bar through refresh(), and seeks travel the
 * other way, from the slider to the player. Full screen takes the video widget out of the card,
 * and layoutChildren() puts it back.
 */
#include "chat/views/ChatVideoCard.h"

#include "chat/views/ChatAudioPlayer.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatMediaCard.h"
#include "kit/FontSize.h"
#include "platform/PinnedFile.h"
#include "platform/Symbols.h"

#include <QAbstractButton>
#include <QAudioOutput>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QMenu>
#include <QPainter>
#include <QKeyEvent>
#include <QScreen>
#include <QShowEvent>
#include <QSlider>
#include <QVideoWidget>

#include <cmath>

namespace kestro {

namespace {

// A white symbol on the card's dark control bar.
class VideoControlButton : public QAbstractButton {
public:
    VideoControlButton(const QString& symbol, const QString& name, QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(28, 28);
        setCursor(Qt::PointingHandCursor);
        // Tab reaches the button as well as a click, so paintEvent() has a focus state to show.
        setFocusPolicy(Qt::StrongFocus);
        set(symbol, name);
    }
    // Picture, tooltip and accessible name change together, so a screen reader hears the same
    // state that is drawn. The symbol is a plain member, so update() has to ask for the repaint.
    void set(const QString& symbol, const QString& name) {
        m_symbol = symbol;
        setAccessibleName(name);
        setToolTip(name);
        update();
    }
    const QString& symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (hasFocus() || underMouse()) {
            painter.setPen(Qt::NoPen);
            // Keyboard focus is drawn stronger than hover and wins when both hold.
            painter.setBrush(QColor(255, 255, 255, hasFocus() ? 70 : 40));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
        // A 14 × 14 box centred in the 28 × 28 button, from 7 to 21 on both axes.
        const QRectF symbol(QRectF(rect()).center() - QPointF(7, 7), QSizeF(14, 14));
        Symbols::paint(painter, symbol, m_symbol, Qt::white);
    }

private:
    QString m_symbol;
};

} // namespace

// The buttons and the slider take m_controls as their parent, so the header must declare
// m_controls before them: members are initialised in declaration order.
ChatVideoCard::ChatVideoCard(const QUrl& url, QWidget* parent)
    : QWidget(parent), m_url(url), m_player(new QMediaPlayer(this)), m_output(new QAudioOutput(this)),
      m_video(new QVideoWidget(this)), m_controls(new QWidget(this)),
      m_play(new VideoControlButton(QStringLiteral("play.fill"), QStringLiteral("Play"), m_controls)),
      m_slider(new QSlider(Qt::Horizontal, m_controls)),
      m_fullScreen(new VideoControlButton(QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                          QStringLiteral("Full Screen"), m_controls)) {
    setAccessibleName(QStringLiteral("Video"));
    setAccessibleDescription(url.fileName());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setMaximumWidth(kMaxWidth);
    m_video->setAspectRatioMode(Qt::KeepAspectRatio);
    m_video->setAccessibleName(QStringLiteral("Video"));
    QPalette black = m_video->palette();
    black.setColor(QPalette::Window, Qt::black);
    m_video->setPalette(black);
    m_video->setAutoFillBackground(true);
    m_player->setAudioOutput(m_output);
    m_player->setVideoOutput(m_video);
    // At its end the video stops; it does not start again.
    m_player->setLoops(1);

    auto* row = new QHBoxLayout(m_controls);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(8);
    row->addWidget(m_play);
    m_slider->setAccessibleName(QStringLiteral("Position"));
    m_slider->setFocusPolicy(Qt::StrongFocus);
    // Slider values are milliseconds, as the player's positions are: an arrow key moves one
    // second, a page step five.
    m_slider->setSingleStep(1000);
    m_slider->setPageStep(5000);
    row->addWidget(m_slider, 1);
    row->addWidget(m_fullScreen);

    connect(m_play, &QAbstractButton::clicked, this, &ChatVideoCard::togglePlay);
    connect(m_fullScreen, &QAbstractButton::clicked, this, [this] { setFullScreen(!m_video->isFullScreen()); });
    // However full screen ends, the picture goes back into the card.
    connect(m_video, &QVideoWidget::fullScreenChanged, this, [this](bool on) {
        if (!on)
            layoutChildren();
    });
    // In full screen the video widget is a window of its own and receives the keys itself, so
    // eventFilter() picks them up there.
    m_video->installEventFilter(this);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &ChatVideoCard::refresh);
    connect(m_player, &QMediaPlayer::durationChanged, this, &ChatVideoCard::refresh);
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        // While the user drags, playback must not pull the handle away from the pointer.
        if (!m_slider->isSliderDown()) {
            const QSignalBlocker quiet(m_slider);
            m_slider->setValue(int(ms));
        }
    });
    // A loaded file is paused at its start, which shows its first frame.
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        // Pauses just a player still stopped at 0; one already playing or moved on is left as it
        // is.
        if (status == QMediaPlayer::LoadedMedia && m_player->playbackState() == QMediaPlayer::StoppedState &&
            m_player->position() == 0) {
            m_player->pause();
            showFirstFrame();
        }
    });
    // A drag seeks once, on release, rather than at each step of the way.
    connect(m_slider, &QSlider::sliderReleased, this, [this] { m_player->setPosition(m_slider->value()); });
    // Handles arrow keys and page steps; drags are left to sliderReleased.
    connect(m_slider, &QSlider::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderMove || m_slider->isSliderDown())
            return;
        // actionTriggered is emitted before value() takes the new position, so a seek made right
        // here would go to the old one. Queued, it reads the updated value.
        QMetaObject::invokeMethod(this, [this] { m_player->setPosition(m_slider->value()); }, Qt::QueuedConnection);
    });
    // Comes after the connections, so that no signal of the first load is missed.
    load();
}

// Left to QObject, the player would be deleted as a child in the base destructor, after the member
// m_pinned is already gone. Deleting it here also takes it off the child list, so it is not
// deleted twice.
ChatVideoCard::~ChatVideoCard() {
    m_player->stop();
    // The player goes before the file it reads is let go.
    delete m_player;
}

void ChatVideoCard::setUrl(const QUrl& url) {
    // Addresses alone are compared: a file whose content changed under the same path is not loaded
    // again.
    if (url == m_url)
        return;
    m_url = url;
    setAccessibleDescription(url.fileName());
    load();
}

void ChatVideoCard::load() {
    m_player->stop();
    m_sourceSet = false;
    // The player drops its old source before m_pinned is reset, so it is not left reading a file
    // that has been let go.
    m_player->setSource(QUrl());
    m_pinned.reset();
    // A file shows its first frame at once, handed to the player held open
    // as it was checked; a web address is fetched only when play is pressed.
    if (m_url.isLocalFile())
        m_pinned = PinnedFile::open(m_url.toLocalFile());
    // Without a pinned file m_sourceSet stays false, and the card keeps its placeholder.
    if (m_pinned) {
        m_player->setSource(m_pinned->url());
        m_sourceSet = true;
    }
    // Called directly because a card that was already stopped may send no state change, yet the
    // flag may have changed.
    refresh();
}

bool ChatVideoCard::isPlaying() const { return m_player->playbackState() == QMediaPlayer::PlayingState; }

void ChatVideoCard::togglePlay() {
    if (isPlaying()) {
        m_player->pause();
        return;
    }
    if (!m_sourceSet) {
        // A local file without a source could not be pinned, so pressing play does nothing, as
        // with an address that opens() turns down.
        if (m_url.isLocalFile() || !ChatAudioPlayer::opens(m_url))
            return;
        m_player->setSource(m_url);
        // Set before play(), since the state change runs refresh(), which shows the picture by
        // this flag.
        m_sourceSet = true;
    }
    m_player->play();
}

void ChatVideoCard::refresh() {
    // The cast holds because the constructor makes m_play a VideoControlButton; the header knows
    // just the base class, as the type is local here.
    auto* play = static_cast<VideoControlButton*>(m_play);
    if (isPlaying())
        play->set(QStringLiteral("pause.fill"), QStringLiteral("Pause"));
    else
        play->set(QStringLiteral("play.fill"), QStringLiteral("Play"));
    const QSignalBlocker quiet(m_slider);
    // A 90-second video gives 0 to 90000; until the duration is known the range is 0 to 0.
    m_slider->setRange(0, int(std::max<qint64>(m_player->duration(), 0)));
    m_fullScreen->setEnabled(m_sourceSet);
    // Hidden without a source, so the placeholder painted by the card itself can be seen.
    m_video->setVisible(m_sourceSet);
    update();
}

QMenu* ChatVideoCard::makeMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    // The actions keep a copy, so an open menu still acts on the address it was made for if
    // setUrl() runs meanwhile.
    const QUrl url = m_url;
    if (url.isLocalFile()) {
        menu->addAction(QStringLiteral("Reveal in File Manager"), this,
                        [this, url] { ChatContext::mediaRoutesOf(this).reveal(url.toLocalFile()); });
        menu->addAction(QStringLiteral("Open"), this, [this, url] {
            if (const auto open = ChatContext::mediaRoutesOf(this).openExternally)
                open(url.toLocalFile());
        });
    } else {
        menu->addAction(QStringLiteral("Open in Tab"), this, [this, url] {
            if (const auto open = ChatContext::mediaRoutesOf(this).openBrowserTab)
                open(url);
        });
    }
    return menu;
}

void ChatVideoCard::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeMenu(this);
    // popup() returns at once, so the menu has to delete itself on closing; otherwise one would
    // pile up on the card with each right click.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QSize ChatVideoCard::sizeHint() const { return QSize(kMaxWidth, heightForWidth(kMaxWidth)); }

// The 16:9 covers the whole card, control bar included: 400 wide gives 225, and anything from 520
// up gives 293 (292.5 rounded).
int ChatVideoCard::heightForWidth(int width) const { return qRound(std::min(width, kMaxWidth) * 9.0 / 16.0); }

void ChatVideoCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

// The picture over the card less the control bar, inside the border; the
// bar at the bottom.
void ChatVideoCard::layoutChildren() {
    // In full screen the geometry belongs to the screen, and a resize of the card must not shrink
    // it.
    if (m_video->isFullScreen())
        return;
    const QRect card = rect();
    // A 520 × 293 card gives a picture of 518 × 258 at (1, 1), with the bar starting at y 259.
    const QRect picture(1, 1, card.width() - 2, std::max(0, card.height() - kControlsHeight - 1));
    m_video->setGeometry(picture);
    // The mask is in the video widget's own coordinates, hence the card's rectangle shifted by the
    // picture's offset.
    ChatMediaCard::maskToCard(m_video, card.translated(-picture.topLeft()));
    m_controls->setGeometry(1, picture.bottom() + 1, card.width() - 2, kControlsHeight);
}

void ChatVideoCard::setFullScreen(bool on) {
    if (!m_sourceSet)
        return;
    if (!on) {
        m_video->setFullScreen(false);
        // Back in the card, masked again once the widget has settled as a
        // child.
        layoutChildren();
        QMetaObject::invokeMethod(this, &ChatVideoCard::layoutChildren, Qt::QueuedConnection);
        return;
    }
    if (m_video->isFullScreen())
        return;
    // The mask has the card's size and would cut the full-screen picture down to it.
    m_video->clearMask();
    m_video->setFullScreen(true);
    // Without a window manager to honour the request, the picture still
    // covers its screen.
    if (QScreen* screen = this->screen())
        m_video->setGeometry(screen->geometry());
    // Key presses reach eventFilter() through the video widget, so it needs the active window and
    // the focus for Escape and Space to work.
    m_video->activateWindow();
    m_video->setFocus();
}

bool ChatVideoCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_video && event->type() == QEvent::KeyPress && m_video->isFullScreen()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            setFullScreen(false);
            return true;
        }
        if (key == Qt::Key_Space) {
            togglePlay();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A seek while paused draws the frame there again, also into a picture
// surface that was made after the first one came.
void ChatVideoCard::showFirstFrame() {
    // A video paused further on keeps its place, and a web address not yet played has nothing to
    // draw.
    if (m_sourceSet && m_player->playbackState() == QMediaPlayer::PausedState && m_player->position() == 0)
        m_player->setPosition(0);
}

void ChatVideoCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as a restored window, and need no new
    // frame. Queued, the seek runs after the show has been dealt with.
    if (!event->spontaneous())
        QMetaObject::invokeMethod(this, &ChatVideoCard::showFirstFrame, Qt::QueuedConnection);
}

void ChatVideoCard::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Minimising the window is spontaneous and lets the video play on. Being shown again does not
    // resume a video paused here.
    if (!event->spontaneous() && isPlaying())
        m_player->pause();
}

void ChatVideoCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    painter.fillPath(ChatMediaCard::shape(area), Qt::black);
    if (!m_sourceSet) {
        // A web video waits for play: its host shows where it would come
        // from.
        const QRectF picture = area.adjusted(0, 0, 0, -kControlsHeight);
        // The symbol reaches from 24 above the picture's centre to 4 below; the host's line starts
        // at 10 below, clear of it.
        Symbols::paint(painter, QRectF(picture.center() - QPointF(14, 24), QSizeF(28, 28)), QStringLiteral("film.fill"),
                       QColor(255, 255, 255, 190));
        painter.setPen(QColor(255, 255, 255, 200));
        painter.setFont(FontSize::sized(font(), 12));
        // Leaves 16 pixels on either side, and shortens a long host in the middle so that its
        // start and its ending stay readable.
        const QString host = painter.fontMetrics().elidedText(m_url.host(), Qt::ElideMiddle, int(picture.width()) - 32);
        painter.drawText(QRectF(picture.left(), picture.center().y() + 10, picture.width(), 20), Qt::AlignCenter, host);
    }
    ChatMediaCard::paintBorder(painter, area, this);
}

} // namespace kestro
