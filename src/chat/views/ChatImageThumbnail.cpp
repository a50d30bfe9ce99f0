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
}

void ChatImageThumbnail::load() {
    const quint64 generation = ++m_generation;
    ChatImageLoader::abort(m_fetch);
    m_loaded = QImage();
    m_web = false;
    m_loading = true;
    updateGeometry();
    update();
    const ChatImageLoader::Source source = ChatImageLoader::source(m_image);
    if (source == ChatImageLoader::Source::data || source == ChatImageLoader::Source::file) {
        Background::run(
            this, [image = m_image] { return ChatImageLoader::decodeLocal(image); },
            [this, generation](QImage decoded) {
                if (generation != m_generation)
                    return;
                // Bytes that are no image fall back to a web address.
                if (decoded.isNull() && m_image.url && !m_image.url->isLocalFile() && !m_image.url->isEmpty())
                    fetch(*m_image.url);
                else
                    finish(std::move(decoded));
            });
    } else if (source == ChatImageLoader::Source::web) {
        fetch(*m_image.url);
    } else {
        finish({});
    }
}

void ChatImageThumbnail::fetch(const QUrl& url) {
    m_web = true;
    updateGeometry();
    update();
    if (!ChatImageLoader::isFetched(url)) {
        finish({});
        return;
    }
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
    if (auto* sheet = static_cast<ImageSheet*>(m_sheet.data()))
        sheet->setLoaded(m_loaded);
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
    const double scale = std::min({2 * maxHeight / natural.width(), height / natural.height(), 1.0});
    return natural * scale;
}

QSize ChatImageThumbnail::sizeHint() const {
    switch (shows()) {
    case Shows::image:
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
    painter.setClipping(false);
    QPen outline(ChatStyle::withAlpha(ChatStyle::separator(this), 0.5 * ChatStyle::separator(this).alphaF()));
    outline.setWidthF(0.5);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ContinuousCorners::path(area.adjusted(0.25, 0.25, -0.25, -0.25), kThumbnailRadius));
}

void ChatImageThumbnail::openSheet() {
    if (m_sheet) {
        m_sheet->raise();
        return;
    }
    auto* sheet = new ImageSheet(m_image, m_loaded, this);
    m_sheet = sheet;
    sheet->open();
}

} // namespace kestro
