/*
 * Shows the model's items as a row of tiles on a translucent rounded plate. The model holds the
 * items, the selection and the metrics; its signals drive this widget, which matches tiles to
 * items by id. A change of items updates the tiles, then the selection, then the positions, while
 * a change of selection touches the tiles' selected state alone. The model is held by reference
 * and read during paint and layout, so it must outlive the widget.
 */
#include "projects/views/SwitcherHUD.h"

#include "kit/ContinuousCorners.h"
#include "kit/WindowAppearance.h"
#include "projects/SwitcherModel.h"
#include "projects/views/SwitcherTile.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

namespace kestro {

namespace {

// The row of tiles is a list for screen readers.
QAccessibleInterface* switcherHUDAccessible(const QString&, QObject* object) {
    // Qt offers the factory objects of other classes too; null passes them on to other factories.
    if (auto* hud = qobject_cast<SwitcherHUD*>(object))
        return new QAccessibleWidget(hud, QAccessible::List, hud->accessibleName());
    return nullptr;
}

} // namespace

SwitcherHUD::SwitcherHUD(SwitcherModel& model, QWidget* parent) : QWidget(parent), m_model(model) {
    static const bool installed = [] {
        QAccessible::installFactory(switcherHUDAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Projects"));
    WindowAppearance::setScheme(this, true);
    connect(&m_model, &SwitcherModel::itemsChanged, this, &SwitcherHUD::syncItems);
    connect(&m_model, &SwitcherModel::selectedChanged, this, [this] { syncSelection(true); });
    connect(&m_model, &SwitcherModel::metricsChanged, this, [this] {
        // Tiles take the new metrics before they are placed by them; the repaint follows because
        // the plate's corner radius uses the scale.
        for (SwitcherTile* tile : m_tiles.ordered())
            tile->setMetrics(m_model.metrics());
        layoutTiles();
        update();
    });
    // The signals report later changes only, so items already in the model are taken in here.
    syncItems();
}

QList<QColor> SwitcherHUD::plateFills() {
    // The glass keeps the plate dark enough over any desktop for the name's
    // white to stand out at 4.5:1.
    return {QColor(0, 0, 0, 71), QColor(30, 30, 32, 140), QColor(0, 0, 0, 89)};
}

QSize SwitcherHUD::sizeHint() const {
    return m_model.metrics().panelSize(int(m_model.items().size())).toSize();
}

void SwitcherHUD::syncItems() {
    const QList<SwitcherItem>& items = m_model.items();
    const auto change = m_tiles.sync(
        items, [](const SwitcherItem& item) { return item.id; },
        [this](const SwitcherItem& item) {
            auto* tile = new SwitcherTile(item, false, m_model.metrics(), this);
            tile->show();
            return tile;
        });
    for (SwitcherTile* tile : change.removed)
        delete tile;
    // A kept tile was matched by id alone, so its other item data may be out of date and is set
    // again.
    for (qsizetype i = 0; i < items.size() && i < m_tiles.size(); ++i)
        m_tiles.ordered()[i]->setItem(items[i]);
    // Replacing the items moves the selection without animation.
    syncSelection(false);
    layoutTiles();
    updateGeometry();
}

void SwitcherHUD::syncSelection(bool animated) {
    const QList<SwitcherTile*>& tiles = m_tiles.ordered();
    // An index outside the list, such as -1, leaves every tile unselected.
    for (qsizetype i = 0; i < tiles.size(); ++i)
        tiles[i]->setSelected(i == m_model.selected(), animated);
}

void SwitcherHUD::layoutTiles() {
    const SwitcherMetrics& m = m_model.metrics();
    const QList<SwitcherTile*>& tiles = m_tiles.ordered();
    const QSizeF content = m.panelSize(int(tiles.size()));
    const QPointF origin((width() - content.width()) / 2, (height() - content.height()) / 2);
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        const double x = origin.x() + m.padding + double(i) * (m.cell + m.spacing) - 0.8 * m.padding;
        tiles[i]->move(QPointF(x, origin.y() + m.padding).toPoint());
    }
}

void SwitcherHUD::resizeEvent(QResizeEvent*) { layoutTiles(); }

void SwitcherHUD::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double radius = 26 * m_model.metrics().scale();
    // The fills stack on the same shape: alphas of 71, 140 and 89 out of 255 let through about
    // 0.72, 0.45 and 0.65, so some 21% of what lies behind still shows.
    for (const QColor& fill : plateFills()) {
        painter.setBrush(fill);
        ContinuousCorners::draw(painter, QRectF(rect()), radius);
    }
}

} // namespace kestro
