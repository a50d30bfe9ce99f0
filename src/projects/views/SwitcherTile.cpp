/*
 * Draws one item of the switcher's row from three pieces of state: the item, the metrics and a
 * spring that runs between 0 and 1 as the selection changes. The setters compare before they
 * store, then ask for a repaint, and paintEvent derives the geometry afresh from the metrics, so
 * no rectangle is cached. The lengths are multiples of the metrics or their scale, apart from the
 * name's font. Changes of name or selection are also announced to screen readers.
 */
#include "projects/views/SwitcherTile.h"

#include "kit/ClaudeMark.h"
#include "kit/ContinuousCorners.h"
#include "kit/FontSize.h"
#include "kit/SpringValue.h"
#include "spaces/views/SpaceIconView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace kestro {

namespace {

constexpr double kSelectResponse = 0.14;
constexpr double kSelectDamping = 0.85;

// Callers multiply by the spring's value, so the clamp keeps a value past either end from reaching
// setAlphaF.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

// One list item for screen readers, named by everything the tile shows.
class SwitcherTileAccessible : public QAccessibleWidget {
public:
    explicit SwitcherTileAccessible(SwitcherTile* tile) : QAccessibleWidget(tile, QAccessible::ListItem) {}
    SwitcherTile* tile() const { return static_cast<SwitcherTile*>(widget()); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return tile()->accessibleLabel();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = tile()->isSelected();
        s.focusable = false;
        return s;
    }
};

// Qt offers its factories all kinds of objects. Null for anything but a tile leaves that object to
// the other factories.
QAccessibleInterface* switcherTileAccessible(const QString&, QObject* object) {
    if (auto* tile = qobject_cast<SwitcherTile*>(object))
        return new SwitcherTileAccessible(tile);
    return nullptr;
}

QFont badgeFont(double s) { return FontSize::weighted(11 * s, QFont::DemiBold); }
// The name keeps its size at every scale.
QFont nameFont() { return FontSize::weighted(13, QFont::Medium); }

} // namespace

SwitcherTile::SwitcherTile(const SwitcherItem& item, bool isSelected, const SwitcherMetrics& metrics, QWidget* parent)
    : QWidget(parent), m_item(item), m_selected(isSelected), m_metrics(metrics),
      m_selection(new SpringValue(this, kSelectResponse, kSelectDamping, isSelected ? 1 : 0)) {
    // A function-local static runs its initialiser once, so the factory is installed with the
    // first tile and not again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(switcherTileAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    // Presses pass through to the widgets beneath, which lets the window that holds the tile
    // handle them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeHint());
}

SwitcherTile::~SwitcherTile() = default;

QString SwitcherTile::badgeLabel(qint64 claudes) {
    if (claudes < 1)
        return {};
    if (claudes == 1)
        return QStringLiteral("1 Claude");
    return QStringLiteral("%1 Claudes").arg(claudes);
}

QString SwitcherTile::accessibleLabel() const {
    QStringList parts{m_item.name};
    if (m_item.claudes >= 1)
        parts.append(badgeLabel(m_item.claudes));
    if (m_item.waiting)
        parts.append(QStringLiteral("Claude is waiting"));
    return parts.join(QStringLiteral(", "));
}

QString SwitcherTile::shownName() const {
    return QFontMetricsF(nameFont()).elidedText(m_item.name, Qt::ElideRight, m_metrics.cell + 1.6 * m_metrics.padding);
}

void SwitcherTile::setItem(const SwitcherItem& item) {
    if (item == m_item)
        return;
    // The label has to be taken before m_item is replaced, or there would be nothing to compare
    // with. A change that leaves the label alone, such as a new icon, repaints without an
    // announcement.
    const QString before = accessibleLabel();
    m_item = item;
    update();
    if (accessibleLabel() != before) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void SwitcherTile::setMetrics(const SwitcherMetrics& metrics) {
    if (metrics == m_metrics)
        return;
    m_metrics = metrics;
    resize(sizeHint());
    update();
}

// Asking for the current state without animation still matters: it snaps a spring that is under
// way to its end. With animation the same request does nothing, so a running fade is not
// restarted.
void SwitcherTile::setSelected(bool selected, bool animated) {
    if (selected == m_selected) {
        if (!animated)
            m_selection->jumpTo(selected ? 1 : 0);
        return;
    }
    m_selected = selected;
    if (animated)
        m_selection->setTarget(selected ? 1 : 0);
    else
        m_selection->jumpTo(selected ? 1 : 0);
    update();
    announce();
}

void SwitcherTile::announce() {
    // In a state change event the set bits name what changed, not the new value. Readers fetch
    // that from state(), so m_selected must be updated before this call.
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

QSize SwitcherTile::sizeHint() const {
    // The name may reach 0.8 × padding past each side of the cell.
    return QSizeF(m_metrics.cell + 1.6 * m_metrics.padding, m_metrics.cell + m_metrics.nameHeight).toSize();
}

// Centres the icon in the cell, which itself starts 0.8 × padding from the left edge. With cell
// 96, icon 64 and padding 10 the inset is 16, so the icon sits at x 24, y 16.
QRectF SwitcherTile::iconRect() const {
    const double inset = (m_metrics.cell - m_metrics.icon) / 2;
    return {0.8 * m_metrics.padding + inset, inset, m_metrics.icon, m_metrics.icon};
}

// A single Claude shows the mark alone: 10 + 12 by 10 + 6, so 22 by 16 at scale 1. From two on, a
// gap of 3 and the number's width are added, and the height follows the font if that is taller
// than the mark.
QSizeF SwitcherTile::badgeSize() const {
    const double s = m_metrics.scale();
    double width = 10 * s;
    double height = 10 * s;
    if (m_item.claudes >= 2) {
        const QFontMetricsF fm(badgeFont(s));
        width += 3 * s + fm.horizontalAdvance(QString::number(m_item.claudes));
        height = std::max(height, fm.height());
    }
    return {width + 12 * s, height + 6 * s};
}

QRectF SwitcherTile::badgeRect() const {
    if (m_item.claudes < 1)
        return {};
    const double s = m_metrics.scale();
    const QSizeF size = badgeSize();
    // The badge hangs from its bottom right corner, 6 right of and 4 below the icon's at scale 1,
    // so a longer number widens it to the left.
    const QPointF corner = iconRect().bottomRight() + QPointF(6 * s, 4 * s);
    return {corner - QPointF(size.width(), size.height()), size};
}

QRectF SwitcherTile::dotRect() const {
    if (!m_item.waiting)
        return {};
    const double s = m_metrics.scale();
    const QRectF icon = iconRect();
    // The dot overhangs the icon's top right corner by 5 on both sides at scale 1. With the icon's
    // right edge at 88 it spans x 79 to 93.
    return {icon.right() + 5 * s - 14 * s, icon.top() - 5 * s, 14 * s, 14 * s};
}

void SwitcherTile::paintBadge(QPainter& painter, const QRectF& rect) const {
    const double s = m_metrics.scale();
    const double radius = rect.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(ClaudeMark::clay());
    ContinuousCorners::draw(painter, rect, radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(Qt::black, 0.3), s));
    // A pen straddles its path. Moving the path in by half the pen width keeps the stroke inside
    // the fill, and the radius shrinks by the same amount to stay concentric.
    ContinuousCorners::draw(painter, rect.adjusted(s / 2, s / 2, -s / 2, -s / 2), radius - s / 2);
    const QRectF content = rect.adjusted(6 * s, 3 * s, -6 * s, -3 * s);
    const QRectF mark(content.left(), content.center().y() - 5 * s, 10 * s, 10 * s);
    ClaudeMark::paint(painter, mark, Qt::white);
    if (m_item.claudes >= 2) {
        painter.setPen(Qt::white);
        painter.setFont(badgeFont(s));
        const QRectF text(mark.right() + 3 * s, content.top(), content.right() - mark.right() - 3 * s,
                          content.height());
        painter.drawText(text, Qt::AlignCenter, QString::number(m_item.claudes));
    }
}

// The order is the stacking: highlight, icon and ring first, then the badge and the dot, which
// overlap the ring and must cover it.
void SwitcherTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double s = m_metrics.scale();
    const double v = m_selection->value();
    const QRectF area(0.8 * m_metrics.padding, 0, m_metrics.cell, m_metrics.cell);

    if (v > 0.001) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(Qt::white, 0.16 * v));
        ContinuousCorners::draw(painter, area, 20 * s);
    }

    const QRectF icon = iconRect();
    const QColor accent = m_item.space.accent();
    SpaceIconView::paint(painter, icon.topLeft(), m_metrics.icon, m_item.space.icon, accent, m_item.name);

    const double line = 1.5 * s;
    const QRectF ring = icon.adjusted(-4 * s, -4 * s, 4 * s, 4 * s);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(accent, 0.4 + 0.3 * v), line));
    // The icon's corner radius is taken as 0.24 of its side; the ring lies 4 outside it and its
    // stroke is centred half a line further in. For a 100 icon at scale 1 that is 24 + 4 - 0.75 =
    // 27.25.
    ContinuousCorners::draw(painter, ring.adjusted(line / 2, line / 2, -line / 2, -line / 2),
                            0.24 * m_metrics.icon + 4 * s - line / 2);

    if (m_item.claudes >= 1)
        paintBadge(painter, badgeRect());

    if (m_item.waiting) {
        const QRectF dot = dotRect();
        painter.setPen(Qt::NoPen);
        painter.setBrush(ClaudeMark::clay());
        painter.drawEllipse(dot);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withAlpha(Qt::black, 0.35), line));
        painter.drawEllipse(dot.adjusted(line / 2, line / 2, -line / 2, -line / 2));
    }

    if (v > 0.001) {
        painter.setFont(nameFont());
        painter.setPen(withAlpha(Qt::white, 0.92 * std::min(v, 1.0)));
        // The text box spans the whole widget, not just the cell, to match the width shownName()
        // cuts the name to.
        painter.drawText(QRectF(0, m_metrics.cell, width(), m_metrics.nameHeight), Qt::AlignCenter | Qt::TextSingleLine,
                         shownName());
    }
}

} // namespace kestro
