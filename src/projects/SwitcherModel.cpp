/*
 * Holds what the panel displays and signals a change after the new value is in place, so slots
 * read current data.
 */
#include "projects/SwitcherModel.h"

namespace kestro {

void SwitcherModel::setItems(const QList<SwitcherItem>& items) {
    if (items == m_items)
        return;
    m_items = items;
    Q_EMIT itemsChanged();
}

void SwitcherModel::setSelected(int selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    Q_EMIT selectedChanged(selected);
}

void SwitcherModel::setMetrics(const SwitcherMetrics& metrics) {
    if (metrics == m_metrics)
        return;
    m_metrics = metrics;
    Q_EMIT metricsChanged();
}

void SwitcherModel::applyClaudes(const QMap<QString, qint64>& counts) {
    // Works on a copy so that setItems can compare old with new and signal at most once for the
    // whole batch.
    QList<SwitcherItem> items = m_items;
    for (SwitcherItem& item : items)
        item.claudes = item.id == QLatin1String(SwitcherItem::kHomeID) ? 0 : counts.value(item.id, 0);
    setItems(items);
}

} // namespace kestro
