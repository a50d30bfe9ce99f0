#pragma once

#include "projects/SwitcherItem.h"
#include "projects/SwitcherMetrics.h"

#include <QWidget>

namespace kestro {

class SpringValue;

// One project in the switcher's row: its space icon in a ring of its
// accent colour, a Claude badge with the count of working Claudes, a dot
// when a Claude waits, and its name under the icon while it is the
// selected tile. Selecting cross-fades the highlight, the ring and the
// name along a quick spring. For screen readers the tile is one list item
// named by all it shows, selected while it is the selection.
class SwitcherTile : public QWidget {
    Q_OBJECT
public:
    SwitcherTile(const SwitcherItem& item, bool isSelected, const SwitcherMetrics& metrics, QWidget* parent = nullptr);
    ~SwitcherTile() override;

    const SwitcherItem& item() const { return m_item; }
    bool isSelected() const { return m_selected; }
    void setItem(const SwitcherItem& item);
    void setMetrics(const SwitcherMetrics& metrics);
    // Animated unless `animated` is false.
    void setSelected(bool selected, bool animated);

    // The badge's accessible label: "1 Claude", "3 Claudes"; empty for none.
    static QString badgeLabel(qint64 claudes);
    // The name as the tile shows it: one line, cut with an ellipsis to the
    // width it may take (the cell and 0.8 × padding on each side).
    QString shownName() const;
    // What a screen reader reads for the tile.
    QString accessibleLabel() const;
    // The badge's rectangle, none when the item has no Claude.
    QRectF badgeRect() const;
    QRectF dotRect() const;
    QRectF iconRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintBadge(QPainter& painter, const QRectF& rect) const;
    QSizeF badgeSize() const;
    void announce();

    SwitcherItem m_item;
    bool m_selected;
    SwitcherMetrics m_metrics;
    SpringValue* m_selection;
};

} // namespace kestro
