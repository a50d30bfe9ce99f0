#include "chat/views/ChatCardFrame.h"

#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"

#include "platform/ColorMath.h"

#include <QLayout>
#include <QPainter>

#include <algorithm>

namespace kestro {

namespace {

// The padding above and below a folded card's line.
constexpr double kFoldedPadding = 7;
// The least a scrolling part keeps however short the pane.
constexpr double kScrollingFloor = 22;

} // namespace

ChatCardFrame::ChatCardFrame(double horizontalPadding, double verticalPadding, QWidget* parent)
    : QWidget(parent), m_horizontal(horizontalPadding), m_vertical(verticalPadding) {
    ChatContext::follow(this, [this] {
        applyPadding();
        update();
    });
}

void ChatCardFrame::applyPadding() {
    if (!layout())
        return;
    const double z = ChatContext::scaleOf(this);
    const int h = ChatStyle::pixels(m_horizontal, z);
    // Folded, the card is one line: it keeps no more padding than that needs.
    const int v = ChatStyle::pixels(m_folded ? std::min(m_vertical, kFoldedPadding) : m_vertical, z);
    layout()->setContentsMargins(h, v, h, v);
}

void ChatCardFrame::setMostHeight(int height) {
    if (height == m_most)
        return;
    m_most = height;
    fitScrolling();
}

int ChatCardFrame::fixedPart(const Scrolling& part) const {
    const QLayout* box = layout();
    if (!box)
        return sizeHint().height();
    const int total = box->hasHeightForWidth() ? box->totalHeightForWidth(width()) : box->totalSizeHint().height();
    return total - (part.area && part.area->isVisibleTo(this) ? part.area->height() : 0);
}

void ChatCardFrame::setFolded(bool folded) {
    folded = folded && canFold();
    if (folded == m_folded)
        return;
    m_folded = folded;
    applyPadding();
    showFolded();
    updateGeometry();
}

int ChatCardFrame::naturalHeight() const {
    if (m_folded)
        return wholeWhileFolded().natural;
    const Scrolling part = scrolling();
    return fixedPart(part) + (part.area && part.area->isVisibleTo(this) ? part.natural : 0);
}

int ChatCardFrame::leastHeight() const {
    if (m_folded)
        return wholeWhileFolded().least;
    const Scrolling part = scrolling();
    return fixedPart(part) + (part.area && part.area->isVisibleTo(this) ? part.least : 0);
}

int ChatCardFrame::scrollingHeight(const Scrolling& part) const {
    if (m_settingScrolling && part.area)
        return part.area->height();
    if (m_most == std::numeric_limits<int>::max())
        return part.natural;
    // Under its least only where the pane has no more room for the card:
    // the part then scrolls in what there is, down to a line, rather than
    // lie over the card's other parts.
    const int floor = std::min(part.least, ChatStyle::pixels(kScrollingFloor, ChatContext::scaleOf(this)));
    return std::max(floor, std::min(part.natural, m_most - fixedPart(part)));
}

void ChatCardFrame::setScrollingHeight(QWidget* area, int height) {
    const bool outer = !m_settingScrolling;
    m_settingScrolling = true;
    area->setFixedHeight(height);
    if (outer)
        m_settingScrolling = false;
}

namespace {

// The glass as it stands over the window (the fill of paintGlass).
QColor glassOver(const QWidget* widget) {
    const QColor window = widget->palette().color(QPalette::Window);
    const QColor glass = ChatStyle::isDark(widget) ? QColor(44, 44, 46, 200) : QColor(250, 250, 252, 210);
    return ColorMath::over(glass, window);
}

} // namespace

QColor ChatCardFrame::onGlass(const QColor& fill, const QWidget* widget) {
    return ColorMath::over(fill, glassOver(widget));
}

QColor ChatCardFrame::ink(const QColor& shade, const QWidget* widget, std::optional<QColor> under) {
    const QColor window = widget->palette().color(QPalette::Window);
    const double ratio = ChatStyle::kSmallTextContrast;
    QColor result = ColorMath::reaching(shade, window, ratio);
    result = ColorMath::reaching(result, glassOver(widget), ratio);
    if (under)
        result = ColorMath::reaching(result, ColorMath::over(*under, glassOver(widget)), ratio);
    return result;
}

void ChatCardFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ChatStyle::paintGlass(painter, QRectF(rect()), ChatStyle::length(18, ChatContext::scaleOf(this)), this);
}

} // namespace kestro
