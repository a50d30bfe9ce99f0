/*
 * Runs a chat card through two exclusive states: a painted poster with a play button, or a live
 * web view. start() picks the state from the address, load() swaps the poster for the view, and
 * setContent() drops whichever child exists and starts over. Both children are placed by
 * layoutChildren(), and the card paints the poster's name itself, next to the button's geometry.
 * The two subclasses only turn an address into content and a name.
 */
#include "chat/views/ChatWebCard.h"

#include "chat/views/ChatMediaCard.h"
#include "chat/views/ChatWebView.h"
#include "kit/FontSize.h"
#include "platform/Symbols.h"

#include <QAbstractButton>
#include <QPainter>

namespace kestro {

namespace {

// The poster's play button: a white disc with the play symbol, over the
// middle of the poster.
class WebPosterPlayButton final : public QAbstractButton {
public:
    explicit WebPosterPlayButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(48, 48);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(QStringLiteral("Play"));
        setToolTip(QStringLiteral("Play"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset leaves room for the focus ring: the disc spans 2 to 46 of 48 pixels, and the
        // 2-pixel pen reaches one pixel beyond it.
        const QRectF disc = QRectF(rect()).adjusted(2, 2, -2, -2);
        painter.setPen(hasFocus() ? QPen(Qt::white, 2) : Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, underMouse() ? 70 : 45));
        painter.drawEllipse(disc);
        // The symbol's box runs from 15 to 35 across, so its middle is one pixel right of the
        // disc's.
        Symbols::paint(painter, QRectF(disc.center() - QPointF(9, 10), QSizeF(20, 20)), QStringLiteral("play.fill"),
                       Qt::white);
    }
};

// The poster's strip layout: the button at the left, the name beside it.
constexpr int kPosterStripMargin = 8;

} // namespace

ChatWebCard::ChatWebCard(const ChatWebContent& content, std::optional<int> height, const QString& name,
                         QWidget* parent)
    : QWidget(parent), m_content(content), m_height(height), m_name(name) {
    setAccessibleName(name);
    setSizePolicy(QSizePolicy::Preferred, m_height ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    setMaximumWidth(kMaxWidth);
    if (m_height)
        setFixedHeight(*m_height);
    start();
}

// Expects neither child to exist; the constructor and setContent() both ensure that.
void ChatWebCard::start() {
    // Local content loads at once; content on the web waits for the user,
    // so that showing a message contacts nobody.
    if (m_content.url.isLocalFile()) {
        load();
        return;
    }
    m_play = new WebPosterPlayButton(this);
    m_play->setAccessibleDescription(m_name);
    connect(m_play, &QAbstractButton::clicked, this, &ChatWebCard::load);
    layoutChildren();
    // A child added to a card already on screen stays hidden until shown.
    m_play->show();
    update();
}

void ChatWebCard::load() {
    if (m_view)
        return;
    if (m_play) {
        // Read before the button goes, so that keyboard focus can pass to the card instead of
        // being lost with it.
        const bool hadFocus = m_play->hasFocus();
        delete m_play;
        m_play = nullptr;
        if (hadFocus)
            setFocus();
    }
    // The wheel goes to the scroll area around the card, and without a height handler the page
    // reports no height.
    m_view = new ChatWebView(m_content, true, 0, {}, this);
    // Back from full screen, into whatever size the card has now.
    connect(m_view, &ChatWebView::fullScreenChanged, this, [this](bool on) {
        if (!on)
            layoutChildren();
    });
    layoutChildren();
    m_view->show();
    update();
}

void ChatWebCard::setContent(const ChatWebContent& content, const QString& name) {
    // Equal content also ignores the name, which loses nothing here because both subclasses derive
    // it from the address.
    if (content == m_content)
        return;
    m_content = content;
    m_name = name;
    setAccessibleName(name);
    // Another address is another card: its own poster or page.
    delete m_view;
    // Must be null before start(): load() returns early while a view is set.
    m_view = nullptr;
    delete m_play;
    m_play = nullptr;
    start();
}

QSize ChatWebCard::sizeHint() const { return QSize(kMaxWidth, heightForWidth(kMaxWidth)); }

int ChatWebCard::heightForWidth(int width) const {
    // A width of 320 gives 180; 800 is capped to 520 and gives 293.
    return m_height ? *m_height : qRound(std::min(width, kMaxWidth) * 9.0 / 16.0);
}

void ChatWebCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void ChatWebCard::layoutChildren() {
    // In full screen the view is a window of its own, which the card's size must not shrink.
    if (m_view && !m_view->isShowingFullScreen()) {
        m_view->setGeometry(rect());
        ChatMediaCard::maskToCard(m_view, rect());
    }
    // Without a fixed height, button and name are centred roughly as a pair: in a 520 × 293 card
    // the button's top is at 146 - 48 + 8 = 106 and the name starts at 163.
    if (m_play) {
        if (m_height)
            m_play->move(kPosterStripMargin, (height() - m_play->height()) / 2);
        else
            m_play->move((width() - m_play->width()) / 2, height() / 2 - m_play->height() + 8);
    }
}

void ChatWebCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    // Dark under the page too: the engine draws a sound's controls in
    // light colours on a page of no colour.
    painter.fillPath(ChatMediaCard::shape(area), Qt::black);
    if (m_play) {
        painter.setPen(QColor(255, 255, 255, 220));
        painter.setFont(FontSize::sized(font(), 12));
        QRectF text;
        Qt::Alignment align;
        if (m_height) {
            // With the button at 8, its right edge is 55, so the name starts at 63.
            const qreal left = m_play->geometry().right() + kPosterStripMargin;
            text = QRectF(left, 0, area.width() - left - kPosterStripMargin, area.height());
            align = Qt::AlignLeft | Qt::AlignVCenter;
        } else {
            text = QRectF(16, m_play->geometry().bottom() + 10, area.width() - 32, 20);
            align = Qt::AlignCenter;
        }
        // Eliding in the middle keeps a long file name's beginning and extension.
        painter.drawText(text, align, painter.fontMetrics().elidedText(m_name, Qt::ElideMiddle, int(text.width())));
    }
    ChatMediaCard::paintBorder(painter, area, this);
}

ChatEmbedCard::ChatEmbedCard(const QUrl& url, QWidget* parent)
    : ChatWebCard(ChatWebContent::embed(url), std::nullopt, serviceName(url), parent) {}

void ChatEmbedCard::setUrl(const QUrl& url) { setContent(ChatWebContent::embed(url), serviceName(url)); }

QString ChatEmbedCard::serviceName(const QUrl& playerUrl) {
    const QString host = playerUrl.host().toLower();
    const auto under = [&](const QString& domain) { return host == domain || host.endsWith(u'.' + domain); };
    if (under(QStringLiteral("youtube.com")) || under(QStringLiteral("youtube-nocookie.com")) ||
        under(QStringLiteral("youtu.be")))
        return QStringLiteral("YouTube");
    if (under(QStringLiteral("vimeo.com")))
        return QStringLiteral("Vimeo");
    return host;
}

// The name is the last part of the path, without any query; it is empty when the path ends in a
// slash.
ChatWebPlayerCard::ChatWebPlayerCard(const QUrl& url, std::optional<int> height, QWidget* parent)
    : ChatWebCard(ChatWebContent::page(url), height, url.fileName(), parent) {}

// The height chosen at construction stays, whatever the new address.
void ChatWebPlayerCard::setUrl(const QUrl& url) { setContent(ChatWebContent::page(url), url.fileName()); }

} // namespace kestro
