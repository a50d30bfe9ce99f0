#include "menubar/views/WaitingItem.h"

#include "kit/PlainToolTip.h"
#include "menubar/views/MenuBarStyle.h"
#include "spaces/SpaceStore.h"
#include "spaces/views/SpaceIconView.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace kestro {

namespace {

constexpr double kIcon = 24;
constexpr double kWaitingDot = 8;
constexpr double kSideInset = 8;
constexpr double kTopInset = 7;
constexpr double kGap = 10;
constexpr double kLineGap = 1;
constexpr double kWaitingRadius = 8;

QFont waitingNameFont() { return MenuBarStyle::font(11, QFont::DemiBold); }
QFont waitingKindFont() { return MenuBarStyle::font(11); }
QFont waitingMessageFont() { return MenuBarStyle::font(12.5); }

double waitingLineHeight(const QFont& font) { return std::ceil(QFontMetricsF(font).height()); }

} // namespace

WaitingItem::WaitingItem(const AttentionItem& item, bool isSelected, QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("waitingItem"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleDescription(QStringLiteral("Shows this Claude"));
    set(item, isSelected);
}

void WaitingItem::set(const AttentionItem& item, bool isSelected) {
    const bool heightMayChange = item.message != m_item.message;
    m_item = item;
    m_selected = isSelected;
    m_name = SpaceStore::load(item.project).displayName(item.project);
    const QString kind = QStringLiteral("· %1").arg(item.kind);
    setAccessibleName(m_name + u' ' + kind + QStringLiteral(", ") + item.message);
    setPlainToolTip(this, item.detail.value_or(item.message));
    if (heightMayChange)
        updateGeometry();
    update();
}

void WaitingItem::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

double WaitingItem::textLeft() const { return kSideInset + kIcon + kGap; }

QStringList WaitingItem::linesFor(double width) const {
    return MenuBarStyle::wrapped(m_item.message, waitingMessageFont(), std::max(1.0, width - textLeft() - kSideInset), 2);
}

QStringList WaitingItem::messageLines() const { return linesFor(width()); }

int WaitingItem::heightForWidth(int width) const {
    const double text = waitingLineHeight(waitingNameFont()) + kLineGap + waitingLineHeight(waitingMessageFont()) * std::max<qsizetype>(1, linesFor(width).size());
    return int(std::ceil(2 * kTopInset + std::max(kIcon, text)));
}

QSize WaitingItem::sizeHint() const { return {308, heightForWidth(308)}; }

void WaitingItem::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    Q_EMIT hovered();
}

void WaitingItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    if (m_selected)
        MenuBarStyle::fillHighlight(p, bounds, kWaitingRadius);

    // The icon, and the orange dot over its top-right corner, out past it.
    const SpaceTheme space = SpaceStore::load(m_item.project);
    const QPointF icon(kSideInset, kTopInset);
    SpaceIconView::paint(p, icon, kIcon, space.icon, space.accent(), m_name);
    const QRectF dot(icon.x() + kIcon - kWaitingDot + 3, icon.y() - 3, kWaitingDot, kWaitingDot);
    p.setPen(Qt::NoPen);
    p.setBrush(MenuBarStyle::waitingDot());
    p.drawEllipse(dot);
    p.setPen(QPen(QColor(0, 0, 0, 89), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));

    // The heading: the name, then "· kind", on one line.
    const double left = textLeft();
    const double room = std::max(0.0, bounds.width() - left - kSideInset);
    const double headH = waitingLineHeight(waitingNameFont());
    const QString name = m_name.simplified();
    const QFontMetricsF nameMetrics(waitingNameFont());
    const double nameWidth = std::min(room, nameMetrics.horizontalAdvance(name));
    p.setFont(waitingNameFont());
    p.setPen(MenuBarStyle::secondary());
    p.drawText(QRectF(left, kTopInset, nameWidth, headH), Qt::AlignLeft | Qt::AlignVCenter,
               nameMetrics.elidedText(name, Qt::ElideRight, nameWidth));
    const double kindLeft = left + nameWidth + 4;
    if (kindLeft < left + room) {
        const QString kind = QStringLiteral("· %1").arg(m_item.kind).simplified();
        const QFontMetricsF kindMetrics(waitingKindFont());
        const double kindRoom = left + room - kindLeft;
        p.setFont(waitingKindFont());
        p.setPen(MenuBarStyle::tertiary());
        p.drawText(QRectF(kindLeft, kTopInset, kindRoom, headH), Qt::AlignLeft | Qt::AlignVCenter,
                   kindMetrics.elidedText(kind, Qt::ElideRight, kindRoom));
    }

    // The message, at most two lines.
    p.setFont(waitingMessageFont());
    p.setPen(MenuBarStyle::primary());
    double y = kTopInset + headH + kLineGap;
    const double messageH = waitingLineHeight(waitingMessageFont());
    for (const QString& line : linesFor(bounds.width())) {
        p.drawText(QRectF(left, y, room, messageH), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += messageH;
    }
}

} // namespace kestro
