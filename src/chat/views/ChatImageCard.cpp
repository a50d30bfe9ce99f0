/*
 * Shows a chat image as a button that is a placeholder until a picture has been decoded. A local
 * file loads by itself, while a web image waits for a click; both end in finish, and updateFace
 * then brings the spinner, focus, cursor, accessible texts and geometry in line. What is painted,
 * clicked and measured follows from face, which is worked out from m_image, m_loading and
 * m_failed, so a change to these needs a call to updateFace. m_generation counts the requests, and
 * a result that carries an older number is dropped.
 */
#include "chat/views/ChatImageCard.h"

#include "chat/ChatImageLoader.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatImageViewer.h"
#include "chat/views/ChatMediaCard.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/StatusMark.h"
#include "kit/FontSize.h"
#include "kit/PlainToolTip.h"
#include "platform/Background.h"
#include "platform/Symbols.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QtMath>

namespace kestro {

namespace {

const QSize kImageCardPlaceholder(240, 160);

// An empty caption counts as none, so the card is not left without an accessible name.
QString imageCardName(const ChatMedia& media) {
    return media.caption && !media.caption->isEmpty() ? *media.caption : QStringLiteral("Image");
}

bool isWebImage(const ChatMedia& media) { return media.url && !media.url->isLocalFile(); }

} // namespace

ChatImageCard::ChatImageCard(const ChatMedia& media, QWidget* parent)
    : QAbstractButton(parent), m_media(media), m_spinner(new StatusMark(this)) {
    m_spinner->setAccessibleName(QStringLiteral("Loading"));
    m_spinner->hide();
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &ChatImageCard::onClicked);
    load();
}

// The counter moves before the abort, so a result handed over during the abort would already be
// out of date and would not reach finish.
ChatImageCard::~ChatImageCard() {
    ++m_generation;
    ChatImageLoader::abort(m_fetch);
}

// Only a new address drops the picture and loads again; a changed caption just updates the texts.
// m_media is replaced before load, which reads the address from it.
void ChatImageCard::setMedia(const ChatMedia& media) {
    const bool reload = media.url != m_media.url;
    m_media = media;
    if (reload) {
        m_image = QImage();
        load();
    } else {
        updateFace();
    }
}

// The order of the checks is the rule: a picture wins over both flags, and loading over failed.
// Once load has run, a local file or a missing address has a flag or a picture, so the waiting
// face is left to a web image nobody has asked for.
ChatImageCard::Face ChatImageCard::face() const {
    if (!m_image.isNull())
        return Face::picture;
    if (m_loading)
        return Face::loading;
    if (m_failed)
        return Face::failed;
    return isWebImage(m_media) ? Face::waiting : Face::loading;
}

// Starts afresh for the present address and makes results still under way out of date. A missing
// address fails at once; a web address leaves both flags off, which face turns into waiting, and
// nothing is fetched.
void ChatImageCard::load() {
    ++m_generation;
    ChatImageLoader::abort(m_fetch);
    m_failed = false;
    m_loading = false;
    if (!m_media.url) {
        m_failed = true;
    } else if (m_media.url->isLocalFile()) {
        // Read and decoded off the main thread: only a regular file of at
        // most 64 MB, so a FIFO, a device or a huge file named in the
        // agent's text fails at once instead of blocking or filling memory.
        // The card keeps the picture at the most pixels it can show.
        m_loading = true;
        const quint64 generation = m_generation;
        const ChatImage source{std::nullopt, *m_media.url, {}};
        // The limit is in device pixels, rounded up so that a fractional ratio does not leave the
        // picture a pixel short.
        const QSize most(qCeil(kMaxWidth * devicePixelRatioF()), 0);
        Background::run(
            this, [source, most] { return ChatImageLoader::decodeLocal(source, most); },
            [this, generation](QImage decoded) {
                // If the address changes while request 4 is running, load raises the counter to 5,
                // and the picture that arrives for 4 is dropped instead of replacing the new one.
                if (generation == m_generation)
                    finish(std::move(decoded));
            });
    }
    updateFace();
}

// Does nothing while a load runs or a picture is shown, so a second click cannot start a second
// fetch. A web image that failed may be asked for again.
void ChatImageCard::loadWebImage() {
    if (face() != Face::waiting && face() != Face::failed)
        return;
    if (!isWebImage(m_media) || !ChatImageLoader::opensAsPage(*m_media.url))
        return;
    m_failed = false;
    m_loading = true;
    // The flags and the number are set before the fetch starts, so its callback finds them in
    // place however soon it comes.
    const quint64 generation = ++m_generation;
    m_fetch = ChatImageLoader::fetchImage(*m_media.url, this, [this, generation](QImage decoded) {
        if (generation == m_generation)
            finish(std::move(decoded));
    });
    updateFace();
}

// A null image is the one sign of failure, for files and web images alike. m_loading is cleared
// first, since face would otherwise go on reporting a load.
void ChatImageCard::finish(QImage image) {
    m_loading = false;
    if (image.isNull())
        m_failed = true;
    else
        m_image = std::move(image);
    updateFace();
    Q_EMIT loadFinished();
}

void ChatImageCard::updateFace() {
    const Face shown = face();
    m_spinner->setVisible(shown == Face::loading);
    // The spinner is centred on the placeholder, not on the widget. The centre of 240 by 160 is
    // (119, 79) in whole pixels, so a spinner of 16 by 16, whose own centre is (7, 7), moves to
    // (112, 72).
    m_spinner->move(QRect(QPoint(), kImageCardPlaceholder).center() - m_spinner->rect().center());
    const bool clickable = shown == Face::picture || shown == Face::waiting;
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    switch (shown) {
    case Face::picture:
        setAccessibleName(imageCardName(m_media));
        setAccessibleDescription(QString());
        setPlainToolTip(this, m_media.caption.value_or(QString()));
        break;
    case Face::waiting:
        setAccessibleName(QStringLiteral("Load Image"));
        // The address can be read without a check here, because face gives waiting only for an
        // item that has one.
        setAccessibleDescription(m_media.url->host());
        setPlainToolTip(this, m_media.url->toString(QUrl::FullyEncoded));
        break;
    case Face::loading:
        setAccessibleName(imageCardName(m_media));
        setAccessibleDescription(QStringLiteral("Loading"));
        setToolTip(QString());
        break;
    case Face::failed:
        setAccessibleName(imageCardName(m_media));
        setAccessibleDescription(QStringLiteral("Couldn’t load image"));
        setToolTip(QString());
        break;
    }
    // The size hints and the height for a width depend on the face, so the layout has to ask for
    // them again.
    updateGeometry();
    update();
}

void ChatImageCard::onClicked() {
    switch (face()) {
    case Face::picture:
        openViewer();
        break;
    case Face::waiting:
        loadWebImage();
        break;
    case Face::loading:
    case Face::failed:
        break;
    }
}

void ChatImageCard::openViewer() {
    if (face() != Face::picture)
        return;
    if (m_viewer) {
        m_viewer->raise();
        return;
    }
    m_viewer = new ChatImageViewer(m_media, m_image, this);
    m_viewer->open();
}

// Null unless a picture is shown. The entries carry copies of the path or address, so they act on
// the item the menu was opened for even if the card gets another one meanwhile.
QMenu* ChatImageCard::makeMenu(QWidget* parent) {
    if (face() != Face::picture)
        return nullptr;
    auto* menu = new QMenu(parent);
    menu->addAction(QStringLiteral("Open Large"), this, &ChatImageCard::openViewer);
    const std::optional<QUrl> url = m_media.url;
    const bool file = url && url->isLocalFile();
    if (file)
        menu->addAction(QStringLiteral("Reveal in File Manager"), this,
                        [this, path = url->toLocalFile()] { ChatContext::mediaRoutesOf(this).reveal(path); });
    else if (url)
        menu->addAction(QStringLiteral("Open in Tab"), this, [this, address = *url] {
            if (const auto open = ChatContext::mediaRoutesOf(this).openBrowserTab)
                open(address);
        });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Copy Image"), this, &ChatImageCard::copyImage);
    if (file)
        menu->addAction(QStringLiteral("Copy Path"), this,
                        [path = url->toLocalFile()] { QGuiApplication::clipboard()->setText(path); });
    else if (url)
        menu->addAction(QStringLiteral("Copy Link"), this, [address = url->toString(QUrl::FullyEncoded)] {
            QGuiApplication::clipboard()->setText(address);
        });
    return menu;
}

void ChatImageCard::copyImage() {
    if (!ChatImageLoader::isShrunk(m_image) || !m_media.url || !m_media.url->isLocalFile()) {
        QGuiApplication::clipboard()->setImage(m_image);
        return;
    }
    // The card holds a smaller copy: the file is read again for the whole
    // picture, and the copy serves when the file is gone by now.
    const ChatImage source{std::nullopt, *m_media.url, {}};
    // The file and the smaller copy are both taken now, so a change of item during the read cannot
    // put another picture on the clipboard.
    Background::run(
        this, [source] { return ChatImageLoader::decodeLocal(source); },
        [kept = m_image](QImage whole) { QGuiApplication::clipboard()->setImage(whole.isNull() ? kept : whole); });
}

void ChatImageCard::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeMenu(this);
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// Shrinks a picture to the width but does not enlarge it: 400 by 300 at width 200 gives 200 by
// 150, and 20 by 10 at width 200 stays as it is. The empty check also keeps the division from
// meeting a zero width.
QSizeF ChatImageCard::fitted(QSizeF natural, double width) {
    if (natural.isEmpty())
        return {};
    const double shown = std::min({std::max(natural.width(), 1.0), kMaxWidth, std::max(width, 1.0)});
    return QSizeF(shown, shown * natural.height() / natural.width());
}

QSize ChatImageCard::sizeHint() const {
    if (face() != Face::picture)
        return kImageCardPlaceholder;
    return fitted(m_image.deviceIndependentSize(), kMaxWidth).toSize().expandedTo(QSize(1, 1));
}

// The tiny minimum lets a narrow row shrink a picture; a placeholder keeps its full size.
QSize ChatImageCard::minimumSizeHint() const {
    return face() == Face::picture ? QSize(1, 1) : kImageCardPlaceholder;
}

bool ChatImageCard::hasHeightForWidth() const { return face() == Face::picture; }

int ChatImageCard::heightForWidth(int width) const {
    if (face() != Face::picture)
        return kImageCardPlaceholder.height();
    // A very flat picture would otherwise vanish: 1000 by 2 at width 100 is 0.2 pixels high, which
    // rounds to 0.
    return qMax(1, qRound(fitted(m_image.deviceIndependentSize(), width).height()));
}

void ChatImageCard::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // A narrower row shrinks the picture; its height follows.
    if (face() == Face::picture && height() != heightForWidth(width()))
        updateGeometry();
}

// A click in a corner outside the card's shape does not press the button.
bool ChatImageCard::hitButton(const QPoint& pos) const {
    return ChatMediaCard::shape(QRectF(rect())).contains(QPointF(pos));
}

void ChatImageCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const Face shown = face();
    if (shown == Face::picture) {
        QSizeF size = fitted(m_image.deviceIndependentSize(), width());
        // The widget may be lower than the picture wants, so the size is fitted into both
        // dimensions: 300 by 200 in a widget of 90 by 40 is drawn at 60 by 40.
        size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
        const QRectF area(QPointF(0, 0), size);
        painter.save();
        // The clip applies to the picture alone and is undone before the border, which would
        // otherwise be cut along its outer half.
        painter.setClipPath(ChatMediaCard::shape(area));
        painter.drawImage(area, m_image);
        painter.restore();
        ChatMediaCard::paintBorder(painter, area, this);
        if (hasFocus()) {
            QPen ring(ChatStyle::tint(this), 2);
            painter.setPen(ring);
            painter.setBrush(Qt::NoBrush);
            // Drawn 1 pixel inside the edge, so that the 2-pixel pen stays within the picture's
            // area.
            painter.drawPath(ChatMediaCard::shape(area.adjusted(1, 1, -1, -1)));
        }
        return;
    }
    // The placeholder wears no chrome.
    const QRectF area(QPointF(0, 0), QSizeF(kImageCardPlaceholder));
    QColor fill = ChatStyle::quaternary(this);
    fill.setAlphaF(fill.alphaF() * 0.5);
    painter.fillPath(ChatMediaCard::shape(area), fill);
    const QColor secondary = ChatStyle::secondary(this);
    if (shown == Face::failed) {
        const QString text = QStringLiteral("Couldn’t load image");
        const QFont font = FontSize::sized(this->font(), 12);
        const QFontMetricsF metrics(font);
        const double symbol = 16;
        // Symbol, gap and text are centred as one group: a text 100 pixels wide makes 16 + 6 + 100
        // = 122, so the group starts 61 left of the centre, at 59, and the text at 81.
        const double width = symbol + 6 + metrics.horizontalAdvance(text);
        const QPointF start(area.center().x() - width / 2, area.center().y());
        Symbols::paint(painter, QRectF(start - QPointF(0, symbol / 2), QSizeF(symbol, symbol)),
                       QStringLiteral("photo.badge.exclamationmark"), secondary);
        painter.setFont(font);
        painter.setPen(secondary);
        painter.drawText(QRectF(start.x() + symbol + 6, area.top(), width, area.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
    } else if (shown == Face::waiting) {
        const double symbol = 22;
        // The three parts are placed from the centre at 80: the symbol covers 46 to 68, the link
        // text 74 to 94 and the host 96 to 114.
        Symbols::paint(painter, QRectF(area.center() - QPointF(symbol / 2, 34), QSizeF(symbol, symbol)),
                       QStringLiteral("photo"), secondary);
        painter.setFont(FontSize::weighted(13, QFont::Medium, this->font()));
        painter.setPen(ChatStyle::link(this));
        painter.drawText(QRectF(area.left(), area.center().y() - 6, area.width(), 20), Qt::AlignCenter,
                         QStringLiteral("Load Image"));
        painter.setFont(FontSize::sized(this->font(), 11));
        painter.setPen(secondary);
        // Cutting in the middle keeps both the start and the end of a long host readable. It gets
        // 240 - 24 = 216 pixels, which leaves 12 free on each side.
        const QString host = QFontMetricsF(painter.font()).elidedText(m_media.url->host(), Qt::ElideMiddle,
                                                                      area.width() - 24);
        painter.drawText(QRectF(area.left(), area.center().y() + 16, area.width(), 18), Qt::AlignCenter, host);
        if (hasFocus()) {
            painter.setPen(QPen(ChatStyle::tint(this), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(ChatMediaCard::shape(area.adjusted(1, 1, -1, -1)));
        }
    }
}

} // namespace kestro
