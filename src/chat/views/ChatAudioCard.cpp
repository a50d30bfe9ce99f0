/*
 * Shows an audio item as a button, title, time and slider, and ties them to a ChatAudioPlayer that
 * is made and torn down as the card is shown and hidden. State flows from the player: its signals
 * lead to refresh, which rewrites the button, time and slider. Input flows the other way, from
 * button and slider to the player. The player can be absent, so m_player is checked before use.
 */
#include "chat/views/ChatAudioCard.h"

#include "chat/views/ChatAudioPlayer.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatMediaCard.h"
#include "chat/views/ChatStyle.h"
#include "kit/FontSize.h"
#include "kit/PlainToolTip.h"
#include "platform/Appearance.h"
#include "platform/Symbols.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QShowEvent>
#include <QSlider>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace kestro {

namespace {

// The round play and pause button: a 34-pixel circle in the accent colour
// with a white symbol, which cross-fades when it changes (at once under
// Reduce Motion).
class AudioPlayButton : public QAbstractButton {
public:
    // The animation only supplies a progress from 0 to 1 and asks for repaints; paintEvent does
    // the blending. The closing setPlaying call sets the first symbol, without a fade because
    // there is no previous one.
    explicit AudioPlayButton(QWidget* parent) : QAbstractButton(parent), m_fade(new QVariantAnimation(this)) {
        setFixedSize(34, 34);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        m_fade->setStartValue(0.0);
        m_fade->setEndValue(1.0);
        m_fade->setDuration(160);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
        setPlaying(false);
    }

    void setPlaying(bool playing) {
        const QString symbol = playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
        setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
        setToolTip(accessibleName());
        // refresh calls this on each position change too; without the early return, every report
        // would restart the fade.
        if (symbol == m_symbol)
            return;
        m_previous = m_symbol;
        m_symbol = symbol;
        m_fade->stop();
        if (m_previous.isEmpty() || Appearance::shared().reduceMotion())
            m_previous.clear();
        else
            m_fade->start();
        update();
    }
    const QString& symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the antialiased edge inside the widget: the circle spans 0.5
        // to 33.5 and its centre is at 17, 17.
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ChatStyle::tint(this));
        painter.drawEllipse(area);
        if (hasFocus()) {
            painter.setPen(QPen(ChatStyle::primary(this), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(area.adjusted(1.5, 1.5, -1.5, -1.5));
        }
        // A stopped animation counts as finished, so only the current symbol is drawn. At progress
        // 0.25 the old symbol has opacity 0.75 and the new one 0.25.
        const double progress = m_fade->state() == QAbstractAnimation::Running ? m_fade->currentValue().toDouble() : 1.0;
        const QRectF symbol(area.center() - QPointF(7.5, 7.5), QSizeF(15, 15));
        if (progress < 1.0 && !m_previous.isEmpty()) {
            painter.setOpacity(1.0 - progress);
            Symbols::paint(painter, symbol, m_previous, Qt::white);
        }
        painter.setOpacity(progress);
        Symbols::paint(painter, symbol, m_symbol, Qt::white);
    }

private:
    QVariantAnimation* m_fade;
    QString m_symbol;
    QString m_previous;
};

} // namespace

ChatAudioCard::ChatAudioCard(const QUrl& url, const QString& title, QWidget* parent)
    : QWidget(parent), m_url(url), m_fullTitle(title), m_button(new AudioPlayButton(this)), m_title(new QLabel(this)),
      m_time(new QLabel(this)), m_slider(new QSlider(Qt::Horizontal, this)) {
    setAccessibleName(title);
    setMaximumWidth(kMaxWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    row->addLayout(column, 1);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    column->addLayout(line);

    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(FontSize::weighted(12, QFont::Medium));
    // The label's own width hint is ignored, so a long title cannot widen the card; it gets the
    // room the time leaves.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->setText(title);
    setPlainToolTip(m_title, title);
    line->addWidget(m_title, 1);
    QFont digits = FontSize::sized(QFont(), 10);
    digits.setStyleHint(QFont::TypeWriter);
    // Digits of equal width keep the time from shifting the title as it counts.
    digits.setFixedPitch(true);
    m_time->setFont(digits);
    m_time->setTextFormat(Qt::PlainText);
    line->addWidget(m_time);

    m_slider->setAccessibleName(QStringLiteral("Position"));
    m_slider->setFixedHeight(14);
    m_slider->setFocusPolicy(Qt::StrongFocus);
    // Slider values are milliseconds: an arrow key moves one second, a page key five.
    m_slider->setSingleStep(1000);
    m_slider->setPageStep(5000);
    m_slider->hide();
    column->addWidget(m_slider);

    connect(m_button, &QAbstractButton::clicked, this, &ChatAudioCard::press);
    // A drag has three stages: pressing stops the player's reports from moving the position,
    // moving changes only the position shown, and releasing seeks the sound there.
    connect(m_slider, &QSlider::sliderPressed, this, [this] {
        if (m_player)
            m_player->setScrubbing(true);
    });
    connect(m_slider, &QSlider::valueChanged, this, [this](int ms) {
        if (m_player && m_slider->isSliderDown())
            m_player->setPosition(ms / 1000.0);
    });
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        if (!m_player)
            return;
        // Reports resume before the seek; the position sought is the last one the drag set.
        m_player->setScrubbing(false);
        m_player->seekToPosition();
    });
    // A key press on the slider seeks at once.
    connect(m_slider, &QSlider::actionTriggered, this, [this](int action) {
        if (!m_player || m_slider->isSliderDown() || action == QAbstractSlider::SliderMove)
            return;
        // actionTriggered comes before the slider's value is updated, so the value is read one
        // event-loop turn later. The player may have gone by then, hence the second check.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_player)
                    return;
                m_player->setPosition(m_slider->value() / 1000.0);
                m_player->seekToPosition();
            },
            Qt::QueuedConnection);
    });
    refresh();
}

ChatAudioCard::~ChatAudioCard() {
    // Tearing down a playing player emits isPlayingChanged, which runs refresh, so it is done here
    // while the card and its child widgets still exist.
    if (m_player)
        m_player->tearDown();
}

// Fractions are cut off, not rounded: 65.9 gives "1:05" and 3725 gives "62:05". Negative, infinite
// and NaN values give "0:00".
QString ChatAudioCard::format(double seconds) {
    const long long whole = std::isfinite(seconds) ? std::max(0LL, (long long)std::floor(seconds)) : 0;
    return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
}

QString ChatAudioCard::timeText() const {
    const double position = m_player ? m_player->position() : 0;
    const double duration = m_player ? m_player->duration() : 0;
    return format(position) + QStringLiteral(" / ") + format(duration);
}

// The card asks for its full width whatever the title's length; the height comes from the layout.
QSize ChatAudioCard::sizeHint() const { return QSize(kMaxWidth, QWidget::sizeHint().height()); }

// Replaces any player with a fresh one. The old one stops at once but is deleted later from the
// event loop; a late signal from it does no more than run refresh, which reads the new player.
void ChatAudioCard::makePlayer() {
    if (m_player) {
        m_player->tearDown();
        m_player->deleteLater();
    }
    auto* player = new ChatAudioPlayer(m_url, this);
    m_player = player;
    connect(player, &ChatAudioPlayer::isPlayingChanged, this, &ChatAudioCard::refresh);
    connect(player, &ChatAudioPlayer::durationChanged, this, &ChatAudioCard::refresh);
    connect(player, &ChatAudioPlayer::positionChanged, this, &ChatAudioCard::refresh);
    // Called after the connections, because a duration already known is announced during this
    // call.
    player->loadDuration();
    refresh();
}

void ChatAudioCard::press() {
    // A web address is opened only now that the user asked for it.
    if (!m_player && !m_url.isLocalFile())
        makePlayer();
    if (m_player)
        m_player->toggle();
}

// Brings the controls in line with the player, or with "0:00 / 0:00" and no slider when there is
// none. It can be called at any time and as often as needed.
void ChatAudioCard::refresh() {
    static_cast<AudioPlayButton*>(m_button)->setPlaying(m_player && m_player->isPlaying());
    m_time->setText(timeText());
    m_slider->setVisible(m_player != nullptr);
    if (m_player) {
        // Without the blocker, setting the range or value would send valueChanged back into the
        // card's own handlers.
        const QSignalBlocker quiet(m_slider);
        // The range is set before the value, since setValue clamps to it. 62.5 seconds gives 0 to
        // 62500; an unknown duration of 0 gives 0 to 100, so the range is not empty.
        m_slider->setRange(0, int(std::llround(std::max(m_player->duration(), 0.1) * 1000)));
        // During a drag the handle stays where the user holds it.
        if (!m_slider->isSliderDown())
            m_slider->setValue(int(std::llround(m_player->position() * 1000)));
    }
}

void ChatAudioCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimized window, and
    // must not reset playback.
    if (event->spontaneous())
        return;
    relayText();
    // Shown again, the card starts over: paused at 0:00.
    if (m_url.isLocalFile())
        makePlayer();
    else if (m_player) {
        // The pointer is cleared by hand because deleteLater leaves the object alive for now; with
        // it null, the next press makes a new player.
        m_player->tearDown();
        m_player->deleteLater();
        m_player = nullptr;
        refresh();
    }
}

void ChatAudioCard::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The player is kept, only silenced; the next showEvent replaces or drops it.
    if (!event->spontaneous() && m_player)
        m_player->tearDown();
}

QMenu* ChatAudioCard::makeMenu(QWidget* parent) {
    if (!m_url.isLocalFile())
        return nullptr;
    auto* menu = new QMenu(parent);
    menu->addAction(QStringLiteral("Reveal in File Manager"), this,
                    [this] { ChatContext::mediaRoutesOf(this).reveal(m_url.toLocalFile()); });
    return menu;
}

void ChatAudioCard::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeMenu(this);
    if (!menu)
        return;
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void ChatAudioCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    QColor fill = ChatStyle::quaternary(this);
    fill.setAlphaF(fill.alphaF() * 0.5);
    painter.fillPath(ChatMediaCard::shape(area), fill);
    ChatMediaCard::paintBorder(painter, area, this);
}

// The title on one line, cut in the middle; colours in the chat's scheme.
void ChatAudioCard::relayText() {
    // Cut from the full title, not from the label's text, so that letters come back when the card
    // grows wider.
    m_title->setText(m_title->fontMetrics().elidedText(m_fullTitle, Qt::ElideMiddle, m_title->width()));
    QPalette text = m_title->palette();
    text.setColor(QPalette::WindowText, ChatStyle::primary(this));
    m_title->setPalette(text);
    text.setColor(QPalette::WindowText, ChatStyle::secondary(this));
    m_time->setPalette(text);
}

void ChatAudioCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Queued, so that the title is cut to the width the label has once the resize is over.
    QMetaObject::invokeMethod(this, &ChatAudioCard::relayText, Qt::QueuedConnection);
}

void ChatAudioCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // relayText sets palettes on the labels only, so it does not bring this event back to the
    // card.
    if (event->type() == QEvent::PaletteChange)
        relayText();
}

} // namespace kestro
