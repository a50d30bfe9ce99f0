#include "menubar/views/AttentionRow.h"

#include "kit/ClaudeMark.h"
#include "kit/ContinuousCorners.h"
#include "kit/FontSize.h"
#include "kit/SidebarInk.h"
#include "kit/SpringValue.h"
#include "menubar/AttentionText.h"
#include "menubar/views/AttentionPreview.h"
#include "platform/ColorMath.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace kestro {

namespace {

constexpr double kPadding = 9;
constexpr double kSpacing = 7;
constexpr double kMark = 12;
constexpr double kRowRadius = 9;

QColor clayAt(double alpha) {
    QColor c = ClaudeMark::clay();
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace

AttentionRow::AttentionRow(const AttentionItem& item, bool isHere, int count, std::function<void()> action,
                           QWidget* parent)
    : QAbstractButton(parent), m_action(std::move(action)), m_hover(new SpringValue(this, 0.15, 1.0)) {
    setObjectName(QStringLiteral("attentionRow"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleDescription(QStringLiteral("Click to open this Claude"));
    m_previewDelay.setSingleShot(true);
    m_previewDelay.setTimerType(Qt::PreciseTimer);
    m_previewDelay.setInterval(kPreviewDelayMs);
    connect(&m_previewDelay, &QTimer::timeout, this, &AttentionRow::openPreview);
    m_ageTick.setInterval(kAgeRefreshMs);
    connect(&m_ageTick, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    set(item, isHere, count);
}

AttentionRow::~AttentionRow() = default;

QString AttentionRow::age(const QDateTime& since, const QDateTime& now) { return AttentionText::age(since, now); }

void AttentionRow::set(const AttentionItem& item, bool isHere, int count) {
    m_item = item;
    m_isHere = isHere;
    m_count = count;
    m_sender = AttentionText::oneLine(AttentionText::sender(item, isHere));
    setAccessibleName(m_sender + QStringLiteral(" asks: ") + item.message);
    // The waiting time is drawn again every 30 s; a line with a count shows none.
    if (showsCount())
        m_ageTick.stop();
    else if (!m_ageTick.isActive())
        m_ageTick.start();
    update();
}

QString AttentionRow::trailingText() const {
    return showsCount() ? QString::number(m_count) : age(m_item.since, QDateTime::currentDateTimeUtc());
}

QFont AttentionRow::senderFont() const { return FontSize::weighted(12, QFont::DemiBold); }
QFont AttentionRow::messageFont() const { return FontSize::weighted(12, QFont::Normal); }

QSize AttentionRow::sizeHint() const { return {220, kHeight}; }
QSize AttentionRow::minimumSizeHint() const { return {int(2 * kPadding + kMark), kHeight}; }

QColor AttentionRow::fill() const { return clayAt(0.2 + 0.1 * m_hover->value()); }

void AttentionRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    const QColor layer = fill();
    p.setPen(Qt::NoPen);
    p.setBrush(layer);
    ContinuousCorners::draw(p, bounds, kRowRadius);
    // The border lies inside the edge.
    p.setPen(QPen(clayAt(0.55), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(ContinuousCorners::path(bounds.adjusted(0.5, 0.5, -0.5, -0.5), kRowRadius - 0.5));

    const double mid = bounds.height() / 2;
    double x = kPadding;
    ClaudeMark::paint(p, QRectF(x, mid - kMark / 2, kMark, kMark), ClaudeMark::clay());
    x += kMark + kSpacing;
    double right = bounds.width() - kPadding;

    // The trailing end first: it is never cut.
    const bool dark = SidebarInk::isDark(this);
    if (showsCount()) {
        const QFont f = FontSize::weighted(10, QFont::Bold);
        const QFontMetricsF m(f);
        const QString number = QString::number(m_count);
        const double w = std::max(16.0, std::ceil(m.horizontalAdvance(number)) + 10);
        const QRectF badge(right - w, mid - 8, w, 16);
        // The Claude colour, deep enough for white digits to read.
        p.setPen(Qt::NoPen);
        p.setBrush(ColorMath::reaching(ClaudeMark::clay(), Qt::white, SidebarInk::kTextContrast));
        ContinuousCorners::draw(p, badge, 8);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, number);
        right = badge.left() - kSpacing;
    } else {
        const QFont f = FontSize::weighted(10.5, QFont::Normal);
        const QString text = trailingText();
        const double w = std::ceil(QFontMetricsF(f).horizontalAdvance(text));
        p.setFont(f);
        p.setPen(SidebarInk::readable(this, SidebarInk::tertiary(dark), layer, SidebarInk::kTextContrast));
        p.drawText(QRectF(right - w, 0, w, bounds.height()), Qt::AlignRight | Qt::AlignVCenter, text);
        right -= w + kSpacing;
    }

    // The sender keeps its width; the message gives way first.
    const double room = std::max(0.0, right - x);
    const QFontMetricsF senderMetrics(senderFont());
    const double senderWidth = std::min(room, std::ceil(senderMetrics.horizontalAdvance(m_sender)));
    p.setFont(senderFont());
    p.setPen(SidebarInk::primary(dark));
    p.drawText(QRectF(x, 0, senderWidth, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter,
               senderMetrics.elidedText(m_sender, Qt::ElideRight, senderWidth));
    x += senderWidth + kSpacing;
    if (x < right) {
        const QFontMetricsF m(messageFont());
        // One line: a message's own line breaks read as spaces.
        const QString message = AttentionText::oneLine(m_item.message);
        p.setFont(messageFont());
        p.setPen(SidebarInk::secondary(this, layer));
        p.drawText(QRectF(x, 0, right - x, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   m.elidedText(message, Qt::ElideRight, right - x));
    }
}

void AttentionRow::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void AttentionRow::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

void AttentionRow::hideEvent(QHideEvent* event) {
    QAbstractButton::hideEvent(event);
    setHovering(false);
}

void AttentionRow::setHovering(bool hovering) {
    m_hovering = hovering;
    m_hover->setTarget(hovering ? 1 : 0); // at once under Reduce Motion
    // Every change of hover starts the wait for the preview anew.
    m_previewDelay.stop();
    if (hovering)
        m_previewDelay.start();
    else
        closePreview();
}

void AttentionRow::openPreview() {
    if (!m_hovering || m_preview)
        return;
    m_preview = new AttentionPreview(m_item, m_sender, this);
    // Dismissed, it opens again only once the pointer has left and come back.
    connect(m_preview, &AttentionPreview::dismissRequested, this, &AttentionRow::closePreview);
    m_preview->popUp();
}

void AttentionRow::closePreview() {
    if (!m_preview)
        return;
    m_preview->hide();
    m_preview->deleteLater();
    m_preview = nullptr;
}

} // namespace kestro
