#pragma once

#include "kit/KeyedChildren.h"

#include <QWidget>

namespace kestro {

class SwitcherModel;
class SwitcherTile;

// What the switcher's panel shows: a dark glass plate with one tile per
// item of the model, left to right, the selected one highlighted and
// named. It only draws: it follows the model's items, selection and
// metrics and never changes them.
class SwitcherHUD : public QWidget {
    Q_OBJECT
public:
    explicit SwitcherHUD(SwitcherModel& model, QWidget* parent = nullptr);

    SwitcherModel& model() const { return m_model; }
    // The tiles, in the items' order.
    const QList<SwitcherTile*>& tiles() const { return m_tiles.ordered(); }
    // The plate's fills, back to front: black at 28 %, a dark translucent
    // glass and its black tint.
    static QList<QColor> plateFills();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void syncItems();
    void syncSelection(bool animated);
    void layoutTiles();

    SwitcherModel& m_model;
    KeyedChildren<QString, SwitcherTile> m_tiles;
};

} // namespace kestro
