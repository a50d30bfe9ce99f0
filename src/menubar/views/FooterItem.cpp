#include "menubar/views/FooterItem.h"

#include "menubar/views/MenuBarStyle.h"
#include "platform/Symbols.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace kestro {

namespace {

constexpr double kFooterInset = 8;
constexpr double kFooterGap = 8;
constexpr double kSymbolBox = 18;
constexpr double kFooterRadius = 7;

QFont footerTitleFont() { return MenuBarStyle::font(13); }
QFont footerDetailFont() { return MenuBarStyle::font(11); }
QFont footerShortcutFont() { return MenuBarStyle::font(12); }

} // namespace

FooterItem::FooterItem(const QString& title, const QString& systemImage, std::optional<QString> detail,
                       std::optional<QString> shortcut, std::function<void()> action, QWidget* accessory,
                       QWidget* parent)
    : QAbstractButton(parent), m_symbol(systemImage), m_detail(std::move(detail)), m_shortcut(std::move(shortcut)),
      m_accessory(accessory) {
    setObjectName(QStringLiteral("footerItem"));
    setText(title);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (m_accessory)
        m_accessory->setParent(this);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    describe();
}

void FooterItem::setDetail(std::optional<QString> detail) {
    if (detail == m_detail)
        return;
    m_detail = std::move(detail);
    describe();
    update();
}

void FooterItem::describe() {
    setAccessibleName(text());
    QStringList notes;
    if (m_detail)
        notes << *m_detail;
    if (m_shortcut)
        notes << *m_shortcut;
    setAccessibleDescription(notes.join(QStringLiteral(", ")));
}

QSize FooterItem::sizeHint() const { return {308, kHeight}; }

void FooterItem::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    if (m_accessory) {
        const QSize size = m_accessory->sizeHint();
        m_accessory->setGeometry(width() - int(kFooterInset) - size.width(), (kHeight - size.height()) / 2,
                                 size.width(), size.height());
    }
}

void FooterItem::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    m_hovering = true;
    update();
}

void FooterItem::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    update();
}

void FooterItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    if (m_hovering)
        MenuBarStyle::fillHighlight(p, bounds, kFooterRadius);
    double x = kFooterInset;
    Symbols::paint(p, QRectF(x + (kSymbolBox - 12) / 2, (bounds.height() - 12) / 2, 12, 12), m_symbol,
                   MenuBarStyle::secondary());
    x += kSymbolBox + kFooterGap;
    double right = bounds.width() - kFooterInset;
    if (m_accessory)
        right = m_accessory->x() - kFooterGap;
    if (m_shortcut) {
        const double w = std::ceil(QFontMetricsF(footerShortcutFont()).horizontalAdvance(*m_shortcut));
        p.setFont(footerShortcutFont());
        p.setPen(MenuBarStyle::tertiary());
        p.drawText(QRectF(right - w, 0, w, bounds.height()), Qt::AlignRight | Qt::AlignVCenter, *m_shortcut);
        right -= w + kFooterGap;
    }
    const QFontMetricsF titleMetrics(footerTitleFont());
    const double titleWidth = std::min(std::max(0.0, right - x), std::ceil(titleMetrics.horizontalAdvance(text())));
    p.setFont(footerTitleFont());
    p.setPen(MenuBarStyle::primary());
    p.drawText(QRectF(x, 0, titleWidth, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter,
               titleMetrics.elidedText(text(), Qt::ElideRight, titleWidth));
    x += titleWidth + kFooterGap;
    if (m_detail && x < right) {
        p.setFont(footerDetailFont());
        p.setPen(MenuBarStyle::tertiary());
        p.drawText(QRectF(x, 0, right - x, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(footerDetailFont()).elidedText(*m_detail, Qt::ElideRight, right - x));
    }
}

} // namespace kestro
