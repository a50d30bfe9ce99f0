#include "files/views/PdfPreview.h"

#include "kit/Shades.h"
#include "kit/SlimScrollBar.h"
#include "platform/Background.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace kestro {

namespace {
constexpr int kPageGap = 12;
constexpr int kPageMargin = 16;
// A page is rendered at no more pixels than this (64 MB); one larger on
// screen is drawn scaled up from it. A page of odd proportions, shown as
// wide as the others, could otherwise ask for gigabytes.
constexpr qint64 kMaxPagePixels = 16ll << 20;

// `shown` shrunk, in proportion, to the pixels a page is rendered at.
QSize renderSize(const QSize& shown) {
    const double pixels = double(shown.width()) * shown.height();
    if (pixels <= double(kMaxPagePixels))
        return shown;
    const double scale = std::sqrt(double(kMaxPagePixels) / pixels);
    return QSize(std::max(1, int(shown.width() * scale)), std::max(1, int(shown.height() * scale)));
}
} // namespace

PdfPreview::PdfPreview(std::shared_ptr<PdfFile> pdf, QWidget* parent)
    : QAbstractScrollArea(parent), m_pdf(std::move(pdf)) {
    setAccessibleName(QStringLiteral("PDF document"));
    setFrameShape(QFrame::NoFrame);
    horizontalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setSingleStep(40);
    SlimScrollBar::apply(verticalScrollBar());
    layOut();
}

PdfPreview::~PdfPreview() {
    // Queued renders find nothing wanted and return at once.
    *m_firstWanted = 1;
    *m_lastWanted = 0;
}

QImage PdfPreview::paper(const QImage& page) {
    if (page.isNull() || !page.hasAlphaChannel())
        return page;
    // Laid on white once here, the page is drawn as an opaque copy on
    // every paint rather than blended.
    QImage sheet(page.size(), QImage::Format_RGB32);
    sheet.setDevicePixelRatio(page.devicePixelRatio());
    sheet.fill(Qt::white);
    QPainter(&sheet).drawImage(0, 0, page);
    return sheet;
}

QRect PdfPreview::pageRect(int page) const {
    const int x = std::max(kPageMargin, (viewport()->width() - m_pageWidth) / 2);
    return QRect(x, m_tops.value(page) - verticalScrollBar()->value(), m_pageWidth, m_heights.value(page));
}

void PdfPreview::layOut() {
    const int available = viewport()->width() - 2 * kPageMargin;
    // Pages are as wide as the view allows, up to twice their size in points.
    double widest = 0;
    for (const QSizeF& size : m_pdf->pageSizes())
        widest = std::max(widest, size.width());
    m_pageWidth = std::max(1, std::min(available, int(widest * 2)));
    m_tops.clear();
    m_heights.clear();
    // However tall its pages, the document stays within what a scroll bar
    // counts.
    const double tallest = double(INT_MAX / 2) / std::max(1, m_pdf->pageCount()) - kPageGap;
    int y = kPageMargin;
    for (const QSizeF& size : m_pdf->pageSizes()) {
        const double height = size.width() > 0 ? m_pageWidth * size.height() / size.width() : 0;
        m_tops << y;
        m_heights << int(std::lround(std::clamp(height, 0.0, tallest)));
        y += m_heights.last() + kPageGap;
    }
    const int total = y - kPageGap + kPageMargin;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
}

void PdfPreview::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    layOut();
    requestVisible();
}

void PdfPreview::scrollContentsBy(int, int) {
    viewport()->update();
    requestVisible();
}

void PdfPreview::requestVisible() {
    if (m_pdf->pageCount() == 0 || !viewport()->height())
        return;
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    int first = int(std::upper_bound(m_tops.begin(), m_tops.end(), top) - m_tops.begin()) - 1;
    int last = int(std::upper_bound(m_tops.begin(), m_tops.end(), bottom) - m_tops.begin()) - 1;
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
        if (m_pages.value(page).width == widthPx || m_pending.value(page) == widthPx)
            continue;
        m_pending[page] = widthPx;
        const QSize pixels = renderSize(QSize(widthPx, int(std::min(m_heights.at(page) * dpr, double(INT_MAX)))));
        Background::run(
            this,
            [pdf = m_pdf, page, pixels, first = m_firstWanted, last = m_lastWanted] {
                // None for a page scrolled out of view before its turn.
                if (page < *first || page > *last)
                    return std::optional<QImage>();
                return std::optional<QImage>(PdfPreview::paper(pdf->render(page, pixels)));
            },
            [this, page, widthPx](const std::optional<QImage>& image) {
                if (m_pending.value(page) == widthPx)
                    m_pending.remove(page);
                if (!image) {
                    requestVisible();
                    return;
                }
                // A page that renders to nothing stays blank paper at this
                // width rather than being asked for again and again.
                m_pages[page] = Page{*image, widthPx};
                viewport()->update();
                if (page == 0 && !m_firstShown) {
                    m_firstShown = true;
                    Q_EMIT firstPageShown();
                }
            });
    }
}

void PdfPreview::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect visible = event->rect();
    p.fillRect(visible, Shades::textBackground(this));
    for (int page = 0; page < m_pdf->pageCount(); ++page) {
        const QRect rect = pageRect(page);
        if (rect.bottom() < visible.top())
            continue;
        if (rect.top() > visible.bottom())
            break;
        p.fillRect(rect.translated(0, 1), QColor(0, 0, 0, 30));
        const auto it = m_pages.constFind(page);
        // Pages are paper: white under what the document draws.
        p.fillRect(rect, Qt::white);
        if (it != m_pages.constEnd() && !it->image.isNull())
            p.drawImage(rect, it->image);
    }
}

} // namespace kestro
