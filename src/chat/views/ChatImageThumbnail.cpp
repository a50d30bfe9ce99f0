/*
 * Shows one chat image as a small button and keeps an open sheet supplied with the same picture.
 * load() chooses by the image's source: a background decode, a web fetch, or an immediate end with
 * no picture. A load that is not replaced ends in finish(), which stores the result, asks for a
 * new layout, refills the sheet and emits loadFinished(). m_generation is raised for each new
 * read, and a result carrying an older number is dropped. shows() derives the face from m_loaded
 * and m_web, and both sizeHint() and paintEvent() follow it.
 */
#include "chat/views/ChatImageThumbnail.h"

#include "chat/ChatImageLoader.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/ImageSheet.h"
#include "kit/ContinuousCorners.h"
#include "kit/Shades.h"
#include "platform/Background.h"
#include "platform/ColorMath.h"
#include "platform/Symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace kestro {

namespace {

constexpr double kThumbnailRadius = 10;
const QSizeF kPlaceholderSize(60, 44);

} // namespace

ChatImageThumbnail::ChatImageThumbnail(const ChatImage& image, double maxHeight, QWidget* parent)
    : QAbstractButton(parent), m_image(image), m_maxHeight(maxHeight) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(QStringLiteral("Click to enlarge"));
    setAccessibleName(QStringLiteral("Image"));
    connect(this, &QAbstractButton::clicked, this, &ChatImageThumbnail::openSheet);
    load();
}

ChatImageThumbnail::~ChatImageThumbnail() {
    ChatImageLoader::abort(m_fetch);
}

void ChatImageThumbnail::setImage(const ChatImage& image) {
    // load() drops the shown picture first, so running it for an equal image would bring back the
    // placeholder for nothing.
    if (image == m_image)
        return;
    m_image = image;
    load();
}

void ChatImageThumbnail::setMaxHeight(double maxHeight) {
    if (maxHeight == m_maxHeight)
        return;
    m_maxHeight = maxHeight;
    updateGeometry();
    update();
    // A kept smaller copy that the larger box would show blurred is read
    // again; the copy shows until then.
    const QSizeF shown = fitted(m_loaded.deviceIndependentSize(), m_maxHeight) * devicePixelRatioF();
    // The one pixel of slack absorbs rounding. A 400 × 200 pixel copy with a device pixel ratio of
    // 0.5 counts as 800 × 400; at a maximum height of 300 on a ratio 1 screen it shows at 600 ×
    // 300, more than 401 wide, so it is read again.
    if (ChatImageLoader::isShrunk(m_loaded) &&
        (shown.width() > m_loaded.width() + 1 || shown.height() > m_loaded.height() + 1)) {
        // Several height changes may each start a read; raising the number lets only the latest
        // result count.
        const quint64 generation = ++m_generation;
        Background::run(
            this, [image = m_image, most = mostPixels()] { return ChatImageLoader::decodeLocal(image, most); },
            [this, generation](QImage decoded) {
                // A failed read keeps the smaller copy. finish() is not used, so loadFinished() is
                // not emitted for a mere sharpening.
                if (generation == m_generation && !decoded.isNull()) {
                    m_loaded = std::move(decoded);
                    update();
                }
            });
    }
}

QSize ChatImageThumbnail::mostPixels() const {
    const double ratio = devicePixelRatioF();
    // Twice as wide as high, like the box in fitted(), and rounded up: a maximum height of 75 at
    // ratio 1.5 gives 225 × 113.
    return QSize(qCeil(2 * m_maxHeight * ratio), qCeil(m_maxHeight * ratio));
}

void ChatImageThumbnail::load() {
    // Raised before anything else, so that a decode still running for the previous image fails its
    // check when it arrives.
    const quint64 generation = ++m_generation;
    ChatImageLoader::abort(m_fetch);
    m_loaded = QImage();
    m_web = false;
    m_loading = true;
    updateGeometry();
    update();
    const ChatImageLoader::Source source = ChatImageLoader::source(m_image);
    if (source == ChatImageLoader::Source::data || source == ChatImageLoader::Source::file) {
        // Kept at the most pixels the thumbnail shows; the sheet reads the
        // whole picture again.
        Background::run(
            this, [image = m_image, most = mostPixels()] { return ChatImageLoader::decodeLocal(image, most); },
            [this, generation](QImage decoded) {
                // A replaced decode leaves without finish(): the load that took over reports the
                // end.
                if (generation != m_generation)
                    return;
                // Bytes that are no image fall back to a web address.
                if (decoded.isNull() && m_image.url && !m_image.url->isLocalFile() && !m_image.url->isEmpty())
                    fetch(*m_image.url);
                else
                    finish(std::move(decoded));
            });
    } else if (source == ChatImageLoader::Source::web) {
        // Relies on source() answering web only when the image has a url.
        fetch(*m_image.url);
    } else {
        // Ends synchronously. From the constructor this emits loadFinished() before a caller can
        // connect, so a new thumbnail's isLoading() has to be asked as well.
        finish({});
    }
}

void ChatImageThumbnail::fetch(const QUrl& url) {
    m_web = true;
    updateGeometry();
    update();
    // m_web is already set here, so an address the loader does not fetch still ends as the faint
    // web box, not as the placeholder.
    if (!ChatImageLoader::isFetched(url)) {
        finish({});
        return;
    }
    // Takes the current number without raising it: the fetch belongs to the running load, also
    // when it follows a decode that gave nothing.
    const quint64 generation = m_generation;
    m_fetch = ChatImageLoader::fetchImage(url, this, [this, generation](QImage decoded) {
        if (generation == m_generation)
            finish(std::move(decoded));
    });
}

void ChatImageThumbnail::finish(QImage image) {
    m_loaded = std::move(image);
    m_loading = false;
    updateGeometry();
    update();
    // A sheet opened while the load was running gets its picture here.
    fillSheet();
    Q_EMIT loadFinished();
}

ChatImageThumbnail::Shows ChatImageThumbnail::shows() const {
    if (!m_loaded.isNull())
        return Shows::image;
    return m_web ? Shows::webBox : Shows::placeholder;
}

QSizeF ChatImageThumbnail::fitted(QSizeF natural, double maxHeight) {
    if (natural.isEmpty())
        return {};
    const double height = std::min(natural.height(), maxHeight);
    // The smallest of three factors wins, and 1.0 rules out enlarging. For 800 × 200 at a maximum
    // height of 100 they are 0.25, 0.5 and 1.0, which gives 200 × 50.
    const double scale = std::min({2 * maxHeight / natural.width(), height / natural.height(), 1.0});
    return natural * scale;
}

QSize ChatImageThumbnail::sizeHint() const {
    switch (shows()) {
    case Shows::image:
        // A very flat picture can round to no height: 4000 × 5 at a maximum height of 100 becomes
        // 200 × 0.25. At least one pixel is kept.
        return fitted(m_loaded.deviceIndependentSize(), m_maxHeight).toSize().expandedTo(QSize(1, 1));
    case Shows::webBox:
        return QSizeF(1.4 * m_maxHeight, 0.8 * m_maxHeight).toSize();
    case Shows::placeholder:
        break;
    }
    return kPlaceholderSize.toSize();
}

void ChatImageThumbnail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = rect();
    const QPainterPath shape = ContinuousCorners::path(area, kThumbnailRadius);
    painter.setClipPath(shape);
    switch (shows()) {
    case Shows::image:
        painter.drawImage(area, m_loaded);
        break;
    case Shows::webBox:
        painter.fillPath(shape, ChatStyle::quinary(this));
        break;
    case Shows::placeholder: {
        painter.fillPath(shape, ChatStyle::quinary(this));
        const QRectF symbol(area.center() - QPointF(9, 8), QSizeF(18, 16));
        const QColor fill = ColorMath::over(ChatStyle::quinary(this), palette().color(QPalette::Window));
        Symbols::paint(painter, symbol, QStringLiteral("photo"), Shades::thinMark(ChatStyle::tertiary(this), fill));
        break;
    }
    }
    // The outline has to be drawn unclipped, or the clip would cut into its antialiased edge.
    painter.setClipping(false);
    QPen outline(ChatStyle::withAlpha(ChatStyle::separator(this), 0.5 * ChatStyle::separator(this).alphaF()));
    outline.setWidthF(0.5);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen's width, so the 0.5 line lies wholly inside the widget.
    painter.drawPath(ContinuousCorners::path(area.adjusted(0.25, 0.25, -0.25, -0.25), kThumbnailRadius));
}

void ChatImageThumbnail::openSheet() {
    if (m_sheet) {
        m_sheet->raise();
        return;
    }
    auto* sheet = new ImageSheet(m_image, m_loaded, this);
    m_sheet = sheet;
    // Must follow the assignment to m_sheet, which fillSheet() reads.
    fillSheet();
    sheet->open();
}

void ChatImageThumbnail::fillSheet() {
    // The cast holds because openSheet() stores only an ImageSheet in m_sheet.
    auto* sheet = static_cast<ImageSheet*>(m_sheet.data());
    if (!sheet)
        return;
    sheet->setLoaded(m_loaded);
    if (!ChatImageLoader::isShrunk(m_loaded))
        return;
    Background::run(
        sheet, [image = m_image] { return ChatImageLoader::decodeLocal(image); },
        [sheet](QImage whole) {
            if (!whole.isNull())
                sheet->setLoaded(whole);
        });
}

} // namespace kestro
