/*
 * Holds the views for images, PDF pages, media and fonts. Images and PDF pages follow one pattern:
 * painting uses what is cached, a worker makes what is missing for a given pixel size, and its
 * result is stored with that size before the view repaints. An image is drawn from its cached
 * pixmap only when frame and size both match, while a PDF page may be stretched from an older
 * width until the new one arrives. Being hidden matters to three of the views: animations stop
 * their timer, media pauses and fonts leave the application's database.
 */
#include "files/views/PreviewParts.h"

#include "kit/FontSize.h"
#include "kit/Shades.h"
#include "platform/Background.h"
#include "platform/Symbols.h"

#include <QAudioOutput>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <algorithm>
#include <climits>
#include <cmath>

namespace kestro::PreviewParts {

// ---- images

ImageView::ImageView(QList<QImage> frames, QList<int> delays, QWidget* parent)
    : QWidget(parent), m_frames(std::move(frames)), m_delays(std::move(delays)), m_timer(new QTimer(this)) {
    setAccessibleName(QStringLiteral("Image"));
    // Each shot covers one frame, since advance starts the timer again with the next frame's own
    // delay.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ImageView::advance);
}

bool ImageView::isPlaying() const { return m_timer->isActive(); }

void ImageView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // An animation goes on from the frame at which it was hidden. A frame without a delay in the
    // list gets 100 ms.
    if (m_frames.size() > 1 && !m_timer->isActive())
        m_timer->start(m_delays.value(m_frame, 100));
}

void ImageView::hideEvent(QHideEvent* event) {
    m_timer->stop();
    QWidget::hideEvent(event);
}

void ImageView::advance() {
    // Reached only through the timer, which starts only with more than one frame, so the divisor
    // is never 0. Three frames run 0, 1, 2, 0.
    m_frame = (m_frame + 1) % int(m_frames.size());
    update();
    m_timer->start(m_delays.value(m_frame, 100));
}

void ImageView::paintEvent(QPaintEvent*) {
    if (m_frames.isEmpty())
        return;
    const QImage& image = m_frames.at(m_frame);
    const qreal dpr = devicePixelRatioF();
    // Fit into the widget, never larger than the image's own size.
    QSizeF logical = QSizeF(image.size()) / std::max<qreal>(image.devicePixelRatio(), 1.0);
    // A 3000 x 1500 image in a 600 x 600 widget becomes 600 x 300 logical units. At a device pixel
    // ratio of 2 that is 1200 x 600 pixels, with the top left corner at (0, 150).
    if (logical.width() > width() || logical.height() > height())
        logical.scale(size(), Qt::KeepAspectRatio);
    // At least one pixel each way, since a very thin image could otherwise round to an empty size.
    const QSize pixels = (logical * dpr).toSize().expandedTo(QSize(1, 1));
    const QPointF topLeft((width() - logical.width()) / 2, (height() - logical.height()) / 2);
    QPainter p(this);
    // The cached pixmap holds for one frame at one pixel size. m_scaledFrame starts at -1, so the
    // first paint never takes it for valid.
    if (m_scaledFor != pixels || m_scaledFrame != m_frame) {
        if (pixels != image.size() && qint64(image.width()) * image.height() > kScaledHere) {
            // Smoothing a large image down takes tens of milliseconds: a
            // worker does it, and meanwhile a quick sampling stands in.
            scaleAside(m_frame, pixels);
            p.drawImage(QRectF(topLeft, logical), image);
            return;
        }
        m_scaled = QPixmap::fromImage(
            pixels == image.size() ? image : image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        // With the ratio set, a pixmap of 1200 x 600 pixels covers 600 x 300 logical units at a
        // ratio of 2.
        m_scaled.setDevicePixelRatio(dpr);
        m_scaledFor = pixels;
        m_scaledFrame = m_frame;
    }
    p.drawPixmap(topLeft, m_scaled);
}

void ImageView::scaleAside(int frame, const QSize& pixels) {
    // The view may be painted many times while the worker is busy; without this check each paint
    // would queue the same job again.
    if (m_scaling == std::pair(frame, pixels))
        return;
    m_scaling = {frame, pixels};
    // The job holds its own QImage, which shares its pixels with the frame, so the worker never
    // touches m_frames.
    Background::run(
        this,
        [image = m_frames.at(frame), pixels] {
            return image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        },
        [this, frame, pixels](const QImage& scaled) {
            if (m_scaling != std::pair(frame, pixels))
                return; // another size or frame was asked for since
            // Cleared so that the same frame and size can be asked for again once m_scaled holds
            // something else. The update below then paints from the cache.
            m_scaling = {-1, QSize()};
            m_scaled = QPixmap::fromImage(scaled);
            m_scaled.setDevicePixelRatio(devicePixelRatioF());
            m_scaledFor = pixels;
            m_scaledFrame = frame;
            update();
        });
}

// ---- PDF

namespace {
constexpr int kPageGap = 12;
constexpr int kPageMargin = 16;
} // namespace

PdfView::PdfView(std::shared_ptr<PdfFile> pdf, QWidget* parent)
    : QAbstractScrollArea(parent), m_pdf(std::move(pdf)) {
    setAccessibleName(QStringLiteral("PDF document"));
    setFrameShape(QFrame::NoFrame);
    // Pages are fitted to the width of the view, so there is nothing to scroll sideways.
    horizontalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setSingleStep(40);
    layOut();
}

// From 1 to 0 is an empty range: page 0 lies before it and every later page after it. Jobs share
// ownership of both numbers, so they can still read them once the view is gone.
PdfView::~PdfView() {
    // Queued renders find nothing wanted and return at once.
    *m_firstWanted = 1;
    *m_lastWanted = 0;
}

QImage PdfView::paper(const QImage& page) {
    if (page.isNull() || !page.hasAlphaChannel())
        return page;
    // Laid on white once here, the page is drawn as an opaque copy on
    // every paint rather than blended.
    QImage sheet(page.size(), QImage::Format_RGB32);
    // Both images need the same ratio, or the page would be drawn onto the sheet at another scale.
    sheet.setDevicePixelRatio(page.devicePixelRatio());
    sheet.fill(Qt::white);
    // The temporary painter ends with this statement, so painting is finished before the sheet is
    // returned.
    QPainter(&sheet).drawImage(0, 0, page);
    return sheet;
}

// Gives the page's place in viewport coordinates: m_tops counts from the top of the document, and
// the scroll value is taken off. The height must follow the same formula as in layOut, or pages
// would overlap or drift apart. A 612 x 792 page at a width of 800 is 1035 high; a page without a
// width gets 0.
QRect PdfView::pageRect(int page) const {
    const QSizeF points = m_pdf->pageSizes().value(page);
    const int height = points.width() > 0 ? int(std::lround(m_pageWidth * points.height() / points.width())) : 0;
    const int x = std::max(kPageMargin, (viewport()->width() - m_pageWidth) / 2);
    return QRect(x, m_tops.value(page) - verticalScrollBar()->value(), m_pageWidth, height);
}

void PdfView::layOut() {
    const int available = viewport()->width() - 2 * kPageMargin;
    // Pages are as wide as the view allows, up to twice their size in points.
    double widest = 0;
    for (const QSizeF& size : m_pdf->pageSizes())
        widest = std::max(widest, size.width());
    // With a widest page of 612 points, a viewport of 1000 gives min(968, 1224) = 968, and one of
    // 1600 gives 1224. The lower bound of 1 covers a view narrower than its margins. All pages
    // share this width, so narrower ones are enlarged to it.
    m_pageWidth = std::max(1, std::min(available, int(widest * 2)));
    m_tops.clear();
    int y = kPageMargin;
    for (const QSizeF& size : m_pdf->pageSizes()) {
        m_tops << y;
        y += (size.width() > 0 ? int(std::lround(m_pageWidth * size.height() / size.width())) : 0) + kPageGap;
    }
    // The loop adds a gap after the last page too; it is swapped for the bottom margin. Two 612 x
    // 792 pages at a width of 968 are 1253 high each, with tops at 16 and 1281 and a total of
    // 2550.
    const int total = y - kPageGap + kPageMargin;
    verticalScrollBar()->setPageStep(viewport()->height());
    // Comes last because a shrinking range can move the scroll value, which calls scrollContentsBy
    // and so requestVisible, and that reads the new tops and width.
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
}

void PdfView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    layOut();
    requestVisible();
}

void PdfView::scrollContentsBy(int, int) {
    // The whole viewport is repainted, as paintEvent places each page from the scroll value.
    viewport()->update();
    requestVisible();
}

void PdfView::requestVisible() {
    if (m_pdf->pageCount() == 0 || !viewport()->height())
        return;
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    // Finds the last page that starts at or above the given line. With tops 16 and 1281, a scroll
    // value of 1300 gives page 1; a value of 0 gives -1, which the clamp below turns into 0.
    int first = int(std::upper_bound(m_tops.begin(), m_tops.end(), top) - m_tops.begin()) - 1;
    int last = int(std::upper_bound(m_tops.begin(), m_tops.end(), bottom) - m_tops.begin()) - 1;
    // One page more on either side, so that a short scroll finds its page already asked for.
    first = std::max(0, first - 1);
    last = std::min(m_pdf->pageCount() - 1, last + 1);
    *m_firstWanted = first;
    *m_lastWanted = last;
    // Keep the pages near the view; forget the rest.
    for (auto it = m_pages.begin(); it != m_pages.end();)
        it = (it.key() < first - 4 || it.key() > last + 4) ? m_pages.erase(it) : std::next(it);
    const qreal dpr = devicePixelRatioF();
    const int widthPx = int(std::lround(m_pageWidth * dpr));
    for (int page = first; page <= last; ++page) {
        // The width serves as the key: after a resize a page counts as missing even though an
        // older image of it is kept. Pages without an entry read as 0.
        if (m_pages.value(page).width == widthPx || m_pending.value(page) == widthPx)
            continue;
        m_pending[page] = widthPx;
        const QSizeF points = m_pdf->pageSizes().at(page);
        const QSize pixels(widthPx, int(std::lround(widthPx * points.height() / std::max(points.width(), 1.0))));
        // The job shares ownership of the PDF, so the document outlives the view if need be. It
        // reads the wanted range only when it starts, and so skips pages scrolled past while it
        // was queued.
        Background::run(
            this,
            [pdf = m_pdf, page, pixels, first = m_firstWanted, last = m_lastWanted] {
                if (page < *first || page > *last)
                    return QImage();
                return PdfView::paper(pdf->render(page, pixels));
            },
            [this, page, widthPx](const QImage& image) {
                // A resize may have asked for another width since; that newer entry has to stay.
                if (m_pending.value(page) == widthPx)
                    m_pending.remove(page);
                if (image.isNull()) {
                    requestVisible();
                    return;
                }
                m_pages[page] = Page{image, widthPx};
                viewport()->update();
                // Emitted once per view, however often page 0 is rendered again.
                if (page == 0 && !m_firstShown) {
                    m_firstShown = true;
                    Q_EMIT firstPageShown();
                }
            });
    }
}

void PdfView::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect visible = event->rect();
    p.fillRect(visible, Shades::textBackground(this));
    for (int page = 0; page < m_pdf->pageCount(); ++page) {
        const QRect rect = pageRect(page);
        // Pages run downwards, so those above the exposed area are skipped and the first one below
        // it ends the loop.
        if (rect.bottom() < visible.top())
            continue;
        if (rect.top() > visible.bottom())
            break;
        // A shadow moved down by one pixel; the white sheet drawn next covers all but its bottom
        // row.
        p.fillRect(rect.translated(0, 1), QColor(0, 0, 0, 30));
        const auto it = m_pages.constFind(page);
        // Pages are paper: white under what the document draws.
        p.fillRect(rect, Qt::white);
        // An image made for an older width is stretched to the new rectangle meanwhile. With no
        // image yet, the page shows as a blank sheet.
        if (it != m_pages.constEnd())
            p.drawImage(rect, it->image);
    }
}

// ---- audio and video

namespace {

// Whole seconds, rounded down, with minutes that run past 60: 125000 ms gives 2:05 and 3725000 ms
// gives 62:05.
QString clock(qint64 ms) {
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QIcon symbolIcon(const QString& name, const QColor& color) {
    QPixmap pixmap(QSize(32, 32));
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(p, QRectF(4, 4, 24, 24), name, color);
    return QIcon(pixmap);
}

} // namespace

MediaView::MediaView(const QString& path, bool video, QWidget* parent)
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
        // A sound has no picture, so this stretch and the one after the controls centre them
        // vertically.
        layout->addStretch(1);
    }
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
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &MediaView::updateControls);
    connect(m_player, &QMediaPlayer::durationChanged, this, &MediaView::updateControls);
    connect(m_player, &QMediaPlayer::positionChanged, this, &MediaView::updateControls);
    // While the handle is held, updateControls leaves it alone; the player jumps once, on release.
    connect(m_seek, &QSlider::sliderPressed, this, [this] { m_seeking = true; });
    connect(m_seek, &QSlider::sliderReleased, this, [this] {
        m_seeking = false;
        m_player->setPosition(m_seek->value());
    });
    // Keys, wheel and clicks on the groove arrive here. Qt emits this signal before the slider's
    // value has changed, so the value is read on the next turn of the event loop. Drags are left
    // to the release above.
    connect(m_seek, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove)
            QTimer::singleShot(0, this, [this] { m_player->setPosition(m_seek->value()); });
    });
    updateControls();
}

// Stops playback while the audio output and the video widget still exist; as children they are
// destroyed after this body.
MediaView::~MediaView() { m_player->stop(); }

// Pausing keeps the position. Nothing starts playback again on show, so the user has to press
// play.
void MediaView::hideEvent(QHideEvent* event) {
    m_player->pause();
    QWidget::hideEvent(event);
}

// Rebuilds the controls from the player's current state, so it can serve all three signals and be
// called at any time.
void MediaView::updateControls() {
    const bool playing = m_player->playbackState() == QMediaPlayer::PlayingState;
    const QString name = playing ? QStringLiteral("Pause") : QStringLiteral("Play");
    m_play->setIcon(symbolIcon(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
                               Shades::primary(this)));
    QPalette timePalette = m_time->palette();
    timePalette.setColor(QPalette::WindowText, Shades::secondary(this));
    m_time->setPalette(timePalette);
    m_play->setToolTip(name);
    m_play->setAccessibleName(name);
    const qint64 duration = std::max<qint64>(m_player->duration(), 0);
    // A slider counts in int, so durations stop at INT_MAX milliseconds, about 24 days. The range
    // is set before the value, which would otherwise be clamped to the old range.
    m_seek->setRange(0, int(std::min<qint64>(duration, INT_MAX)));
    // Setting the value from code does not emit actionTriggered, so following the playback never
    // causes a seek.
    if (!m_seeking)
        m_seek->setValue(int(std::min<qint64>(m_player->position(), INT_MAX)));
    m_time->setText(clock(m_player->position()) + QStringLiteral(" / ") + clock(duration));
}

// ---- fonts

FontView::FontView(QByteArray data, QWidget* parent) : QWidget(parent), m_data(std::move(data)) {
    setAccessibleName(QStringLiteral("Font sample"));
}

FontView::~FontView() { unregister(); }

void FontView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_fontId >= 0)
        return;
    m_fontId = QFontDatabase::addApplicationFontFromData(m_data);
    const QStringList families = m_fontId >= 0 ? QFontDatabase::applicationFontFamilies(m_fontId) : QStringList();
    // Covers both data the database refuses and a font registered without a family; unregister
    // removes the latter.
    if (families.isEmpty()) {
        unregister();
        m_family.clear();
        // Emitted from within the show event, so a receiver should not delete the view on the
        // spot.
        Q_EMIT failed();
        return;
    }
    m_family = families.first();
    update();
}

void FontView::hideEvent(QHideEvent* event) {
    unregister();
    QWidget::hideEvent(event);
}

// May be called repeatedly: the id is -1 afterwards, which also makes the next showEvent register
// the font again.
void FontView::unregister() {
    if (m_fontId >= 0)
        QFontDatabase::removeApplicationFont(m_fontId);
    m_fontId = -1;
}

void FontView::paintEvent(QPaintEvent*) {
    if (m_family.isEmpty())
        return;
    QPainter p(this);
    p.setPen(Shades::primary(this));
    QFont caption = FontSize::sized(font(), 13);
    int y = 28;
    const int x = 28;
    p.setFont(caption);
    p.drawText(QPoint(x, y), m_family);
    y += 20;
    static const QString lines[] = {
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
        QStringLiteral("abcdefghijklmnopqrstuvwxyz"),
        QStringLiteral("0123456789 !?&@#%()[]{}"),
    };
    QFont sample(m_family);
    for (const QString& line : lines) {
        FontSize::apply(sample, 28);
        p.setFont(sample);
        // y is the baseline of the line about to be drawn, moved down by the line's own height
        // first.
        y += QFontMetrics(sample).height();
        p.drawText(QPoint(x, y), line);
    }
    for (int px : {12, 18, 24, 36, 48, 64}) {
        FontSize::apply(sample, px);
        p.setFont(sample);
        y += QFontMetrics(sample).height() + 6;
        // Sizes only grow, so once a baseline falls below the widget the remaining ones are left
        // out.
        if (y > height())
            break;
        p.drawText(QPoint(x, y), QStringLiteral("The quick brown fox jumps over the lazy dog"));
    }
}

} // namespace kestro::PreviewParts
