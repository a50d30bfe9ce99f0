/*
 * Prepares an HTML or SVG item in the background and shows the resulting page in a web view whose
 * height follows the page's own reports. A show event starts prepare, illustrationPageOf finds a
 * page, a failure or the need to ask, and finish stores the outcome and passes a page on to
 * showWeb. Reported heights run through reportHeight into the spring, whose steps resize the view.
 * What refresh makes visible depends on m_page, m_problem, m_outside and m_webAllowed together, so
 * code that changes one of them has to call refresh afterwards.
 */
#include "chat/views/ChatIllustrationCard.h"

#include "browser/BrowserProfile.h"
#include "chat/ChatIllustrations.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatMediaCard.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/ChatWebView.h"
#include "kit/FontSize.h"
#include "kit/PlainToolTip.h"
#include "kit/SpringValue.h"
#include "kit/SymbolButton.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/Symbols.h"
#include "platform/VisibleText.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <cmath>

namespace kestro {

const QString ChatIllustrationCard::kProblem = QStringLiteral("Couldn’t show this illustration.");
const QString ChatIllustrationCard::kLoadImage = QStringLiteral("Load Image");
const QString ChatIllustrationCard::kShowPage = QStringLiteral("Show Page");

namespace {

constexpr double kIllustrationSpringResponse = 0.32;
constexpr int kIllustrationSymbolSize = 13;
constexpr int kIllustrationProblemHeight = 80;

// What a preparation found: a page, a failure, or a page file outside the
// chat's project that waits for the user.
struct IllustrationPage {
    // At most one of the three is set. An item with neither markup nor an address sets none, and
    // finish then stores neither a page nor a problem but still emits prepared.
    std::optional<QUrl> page;
    bool failed = false;
    bool outside = false;
};

IllustrationPage cachedIllustration(const QString& markup, ChatMedia::Kind kind) {
    const Expected<QUrl> file = ChatIllustrations::file(markup, kind);
    return file ? IllustrationPage{*file, false} : IllustrationPage{std::nullopt, true};
}

// The text of an SVG file: a regular file of bounded size, in UTF-8.
std::optional<QString> illustrationFileText(const QString& path) {
    const std::optional<QByteArray> bytes = RegularFile::readAtMost(path, ChatIllustrationCard::kMaxFileBytes);
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Calling the decoder only returns a proxy; the conversion to QString does the decoding. The
    // error state therefore means something only after this line.
    QString text = decoder(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The page of an item, made on the background pool; a web picture, and a
// page file outside the project `folder`, only once the user asked for it.
IllustrationPage illustrationPageOf(const ChatMedia& media, const QString& folder, bool pageAllowed) {
    // The order of the cases matters: markup wins over an address, and SVG items return before the
    // project check below, which concerns page files alone.
    if (media.markup)
        return cachedIllustration(*media.markup, media.kind);
    if (media.kind == ChatMedia::Kind::svg && media.url && media.url->isLocalFile()) {
        const std::optional<QString> text = illustrationFileText(media.url->toLocalFile());
        return text ? cachedIllustration(*text, ChatMedia::Kind::svg) : IllustrationPage{std::nullopt, true};
    }
    if (media.kind == ChatMedia::Kind::svg && media.url)
        return cachedIllustration(ChatIllustrations::imageMarkup(*media.url), ChatMedia::Kind::svg);
    // Without permission the result says only that the file lies outside. The user's click leads
    // prepare here a second time with pageAllowed set, and the address is then returned below.
    if (media.url && media.url->isLocalFile() && !pageAllowed &&
        !BrowserProfile::isFileInside(media.url->toLocalFile(), folder))
        return {std::nullopt, false, true};
    return {media.url, false};
}

bool isWebPicture(const ChatMedia& media) {
    return !media.markup && media.kind == ChatMedia::Kind::svg && media.url && !media.url->isLocalFile();
}

} // namespace

ChatIllustrationCard::ChatIllustrationCard(const ChatMedia& media, QWidget* parent)
    : QWidget(parent), m_media(media), m_spring(new SpringValue(this, kIllustrationSpringResponse, 1.0, kStartHeight)),
      m_layout(new QVBoxLayout(this)), m_header(new QWidget(this)), m_symbolBox(new QWidget(m_header)),
      m_titleBox(new QWidget(m_header)),
      m_reload(new SymbolButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Reload"), QSize(22, 20), 12, m_header)),
      m_open(new SymbolButton(QStringLiteral("macwindow.badge.plus"), QStringLiteral("Open in Tab"), QSize(22, 20), 12,
                              m_header)),
      m_load(new QPushButton(kLoadImage, this)), m_host(new QLabel(this)),
      m_problemLabel(new QLabel(kProblem, this)) {
    setAttribute(Qt::WA_Hover);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(12, 6, 12, 6);
    header->setSpacing(8);
    // This box and the title box are empty widgets that hold places in the layout; paintEvent
    // reads their geometry and draws there. The 2 extra pixels are a margin of 1 on each side,
    // which it takes off again: 15 - 2 = 13.
    m_symbolBox->setFixedSize(kIllustrationSymbolSize + 2, kIllustrationSymbolSize + 2);
    m_titleBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    header->addWidget(m_symbolBox);
    header->addWidget(m_titleBox, 1);
    header->addWidget(m_reload);
    header->addWidget(m_open);
    m_layout->addWidget(m_header);
    // The divider under the header is painted.
    m_layout->addSpacing(1);

    connect(m_reload, &QAbstractButton::clicked, this, &ChatIllustrationCard::reload);
    connect(m_open, &QAbstractButton::clicked, this, &ChatIllustrationCard::openInTab);

    m_load->setFlat(true);
    m_load->setAccessibleName(m_load->text());
    m_load->setCursor(Qt::PointingHandCursor);
    m_load->setFont(FontSize::weighted(13, QFont::Medium));
    connect(m_load, &QAbstractButton::clicked, this, &ChatIllustrationCard::loadWebImage);
    m_host->setTextFormat(Qt::PlainText);
    m_host->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_host->setFont(FontSize::sized(font(), 11));
    m_layout->addWidget(m_load, 0, Qt::AlignHCenter);
    m_layout->addWidget(m_host);
    m_layout->addSpacing(10);

    m_problemLabel->setTextFormat(Qt::PlainText);
    m_problemLabel->setAlignment(Qt::AlignCenter);
    m_problemLabel->setWordWrap(true);
    m_problemLabel->setMinimumHeight(kIllustrationProblemHeight);
    m_problemLabel->setFont(FontSize::sized(font(), 12));
    m_layout->addWidget(m_problemLabel);

    // There is no view before the first page. While the page fills the screen the spring's steps
    // are dropped, since a fixed height would disturb that size; the fullScreenChanged handler in
    // showWeb catches up afterwards.
    connect(m_spring, &SpringValue::valueChanged, this, [this](double value) {
        if (m_web && !m_web->isShowingFullScreen())
            m_web->setFixedHeight(int(std::lround(value)));
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    applyColors();
    // No preparation starts here. That is left to showEvent, so a card that is built but not yet
    // shown reads no file.
    refresh();
}

ChatIllustrationCard::~ChatIllustrationCard() = default;

QString ChatIllustrationCard::title() const {
    if (m_media.caption)
        return *m_media.caption;
    return m_media.kind == ChatMedia::Kind::svg ? QStringLiteral("SVG") : QStringLiteral("Illustration");
}

QString ChatIllustrationCard::symbol() const {
    return m_media.kind == ChatMedia::Kind::svg ? QStringLiteral("scribble.variable")
                                                : QStringLiteral("sparkles.rectangle.stack");
}

// The id decides whether this is another item. A new id withdraws the permission given for the old
// one, and the page is prepared at once only on a visible card; a hidden one gets it from
// showEvent.
void ChatIllustrationCard::setMedia(const ChatMedia& media) {
    if (media == m_media)
        return;
    const bool another = media.id != m_media.id;
    m_media = media;
    if (another) {
        m_webAllowed = false;
        m_outside = false;
        if (isVisible())
            prepare();
    }
    refresh();
}

// A web picture is known to wait from its address alone, a page file only after a preparation has
// set m_outside. Holding a page ends both.
bool ChatIllustrationCard::isWaiting() const {
    return !m_page && ((isWebPicture(m_media) && !m_webAllowed) || isWaitingToShowPage());
}

bool ChatIllustrationCard::isWaitingToShowPage() const { return m_outside && !m_page && !m_webAllowed; }

void ChatIllustrationCard::loadWebImage() {
    if (!isWebPicture(m_media) && !m_outside)
        return;
    // The permission has to be set before prepare, which returns at once for a web picture without
    // it. With it set, refresh hides the button while the work is still running.
    m_webAllowed = true;
    prepare();
    refresh();
}

void ChatIllustrationCard::prepare() {
    if (isWebPicture(m_media) && !m_webAllowed)
        return;
    // The work gets copies of the item, the folder and the permission, because it runs off the
    // main thread, where the card must not be touched.
    const ChatMedia media = m_media;
    m_preparing.start([media, folder = ChatContext::folderOf(this), allowed = m_webAllowed] {
        return illustrationPageOf(media, folder, allowed);
    },
                      [this](const IllustrationPage& result) {
                          // Set before finish, whose refresh reads it to decide whether to offer
                          // the page.
                          m_outside = result.outside;
                          finish(result.page, result.failed);
                      });
}

// A result with neither page nor failure, such as a page file waiting for the user, falls through
// to refresh. A web picture's address is allowed before showWeb starts the load, and before the
// page is moved from.
void ChatIllustrationCard::finish(std::optional<QUrl> page, bool failed) {
    if (failed) {
        m_problem = kProblem;
    } else if (page) {
        // A web picture's page may fetch that one address.
        if (isWebPicture(m_media))
            ChatWebView::allowAddress(*page, *m_media.url);
        m_page = std::move(page);
        showWeb();
    }
    refresh();
    Q_EMIT prepared();
}

// Runs for a new page, for a reload and when the height crosses kMaxHeight. The first call creates
// the view at the spring's present value rather than at m_height, so a movement under way goes on
// without a jump; later calls give the same view its new settings.
void ChatIllustrationCard::showWeb() {
    const ChatWebContent content = ChatWebContent::page(*m_page);
    const bool passes = m_height < kMaxHeight;
    QPointer<ChatIllustrationCard> self(this);
    // The guarded pointer turns a report that arrives after the card is gone into a no-op.
    auto onHeight = [self](double height) {
        if (self)
            self->reportHeight(height);
    };
    if (!m_web) {
        m_web = new ChatWebView(content, passes, m_reloadToken, onHeight, this);
        m_web->setFixedHeight(int(std::lround(m_spring->value())));
        m_layout->addWidget(m_web);
        // Each load makes a new document without the style that applyPageScheme sets, so it is set
        // again when a load ends.
        connect(m_web, &QWebEngineView::loadFinished, this, &ChatIllustrationCard::applyPageScheme);
        // Back from full screen at the height the card has now.
        connect(m_web, &ChatWebView::fullScreenChanged, this, [this](bool on) {
            if (!on)
                m_web->setFixedHeight(shownHeight());
        });
    } else {
        m_web->apply(content, passes, m_reloadToken, onHeight);
    }
}

// The report is clamped before it is compared, so a page that stays above the limit settles: from
// 160 a report of 900 gives 700, and from 700 another 900 gives nothing. From 160 a report of 161
// is ignored, and 30 gives 40. Infinite and NaN values are refused first, as clamping would not
// make sense of NaN.
std::optional<double> ChatIllustrationCard::heightAfter(double current, double reported) {
    if (!std::isfinite(reported))
        return std::nullopt;
    const double clamped = std::clamp(reported, kMinHeight, kMaxHeight);
    if (std::abs(clamped - current) <= 1)
        return std::nullopt;
    return clamped;
}

// m_height is the goal and changes at once, while the spring follows; reports are compared with
// the goal, not with the height on screen. Going from 160 to 700 crosses the limit and calls
// showWeb, so that the wheel no longer passes to the transcript; a later 500 crosses back. Other
// changes only move the spring.
void ChatIllustrationCard::reportHeight(double height) {
    const std::optional<double> next = heightAfter(m_height, height);
    if (!next)
        return;
    const bool passedBefore = m_height < kMaxHeight;
    m_height = *next;
    m_spring->setTarget(m_height);
    if (m_web && passedBefore != (m_height < kMaxHeight))
        showWeb();
}

int ChatIllustrationCard::shownHeight() const { return int(std::lround(m_spring->value())); }

// The address stays the same, so the changed token is what sets this call to showWeb apart.
// Without a view it still counts up and goes into the one made later.
void ChatIllustrationCard::reload() {
    ++m_reloadToken;
    if (m_web)
        showWeb();
}

void ChatIllustrationCard::openInTab() {
    if (!m_page)
        return;
    if (const auto open = ChatContext::mediaRoutesOf(this).openBrowserTab)
        open(*m_page);
}

// Returns null when no entry applies, as for a web picture that still waits; a page file that
// waits offers only the file manager. Callers have to check for null.
QMenu* ChatIllustrationCard::makeMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    if (m_page)
        menu->addAction(QStringLiteral("Open in Tab"), this, &ChatIllustrationCard::openInTab);
    if (m_media.url && m_media.url->isLocalFile())
        menu->addAction(QStringLiteral("Reveal in File Manager"), this, [this] {
            if (const auto reveal = ChatContext::mediaRoutesOf(this).reveal)
                reveal(m_media.url->toLocalFile());
        });
    if (m_media.markup)
        menu->addAction(QStringLiteral("Copy Source"), this,
                        [markup = *m_media.markup] { QGuiApplication::clipboard()->setText(markup); });
    if (menu->isEmpty()) {
        delete menu;
        return nullptr;
    }
    return menu;
}

void ChatIllustrationCard::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeMenu(this);
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// A problem hides the load button and the line under it, and a page hides the problem. A card that
// has shown a page therefore keeps showing it when a later preparation fails.
void ChatIllustrationCard::refresh() {
    const bool waiting = isWaiting();
    m_load->setVisible(waiting && !m_problem);
    m_host->setVisible(waiting && !m_problem);
    if (waiting && m_media.url) {
        // A page file names where it is; a picture its host.
        const bool showsPage = isWaitingToShowPage();
        const QString from = showsPage ? VisibleText::escaped(Paths::withTilde(m_media.url->toLocalFile()))
                                  : m_media.url->host();
        m_load->setText(showsPage ? kShowPage : kLoadImage);
        m_load->setAccessibleName(m_load->text());
        m_host->setText(from);
        m_load->setAccessibleDescription(from);
        setPlainToolTip(m_load, showsPage ? from : m_media.url->toString(QUrl::FullyEncoded));
    }
    m_problemLabel->setVisible(!m_page && m_problem);
    m_open->setEnabled(m_page.has_value());
    setAccessibleName(title());
    setToolTip(QString());
    update();
}

void ChatIllustrationCard::applyColors() {
    QPalette ink = m_problemLabel->palette();
    ink.setColor(QPalette::WindowText, ChatStyle::secondary(this));
    m_problemLabel->setPalette(ink);
    m_host->setPalette(ink);
    QPalette link = m_load->palette();
    link.setColor(QPalette::ButtonText, ChatStyle::link(this));
    m_load->setPalette(link);
}

// The engine knows nothing of the chat's scheme: a page in a dark chat is
// told to take the dark one, so that its text in the canvas colour (the
// illustrations' own) reads on the card.
void ChatIllustrationCard::applyPageScheme() {
    if (!m_web)
        return;
    // An empty value removes the inline style, so a change from dark to light gives the page its
    // own scheme back. The application world shares the document with the page but keeps this
    // script apart from the page's own.
    m_web->page()->runJavaScript(QStringLiteral("document.documentElement.style.colorScheme = '%1';")
                                     .arg(ChatStyle::isDark(this) ? QStringLiteral("dark") : QString()),
                                 QWebEngineScript::ApplicationWorld);
}

void ChatIllustrationCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    prepare();
}

void ChatIllustrationCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
        applyPageScheme();
    }
}

void ChatIllustrationCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    QColor fill = ChatStyle::quaternary(this);
    fill.setAlphaF(fill.alphaF() * 0.25);
    painter.fillPath(ChatMediaCard::shape(area), fill);

    // The boxes' geometry is in the header's coordinates, so the header's position is added to get
    // the card's.
    const QRectF symbolArea(m_symbolBox->geometry().translated(m_header->pos()));
    Symbols::paint(painter, symbolArea.adjusted(1, 1, -1, -1), symbol(), ChatStyle::tint(this));
    const QRect titleArea = m_titleBox->geometry().translated(m_header->pos());
    painter.setFont(FontSize::weighted(10, QFont::Medium, font()));
    painter.setPen(ChatStyle::secondary(this));
    painter.drawText(titleArea, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(painter.font()).elidedText(title(), Qt::ElideRight, titleArea.width()));

    QColor divider = ChatStyle::separator(this);
    divider.setAlphaF(divider.alphaF() * 0.5);
    // QRect::bottom is the last row inside: a header 32 pixels tall at the top gives 31, so y is
    // 32, the row the layout's spacing of 1 leaves free. The added 0.5 puts the line in the middle
    // of that row.
    const double y = m_header->geometry().bottom() + 1;
    painter.setPen(QPen(divider, 1));
    painter.drawLine(QPointF(0, y + 0.5), QPointF(width(), y + 0.5));
    ChatMediaCard::paintBorder(painter, area, this);
}

} // namespace kestro
