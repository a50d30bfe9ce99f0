#pragma once

#include "projects/SwitcherItem.h"
#include "projects/SwitcherMetrics.h"

#include <QList>
#include <QMap>
#include <QObject>

namespace kestro {

// What the switcher's panel shows: the items of the current (or last)
// session in switcher order, the selected one and the layout. Each setter
// tells its observers only when the value changes. Main thread only.
class SwitcherModel : public QObject {
    Q_OBJECT
public:
    explicit SwitcherModel(QObject* parent = nullptr) : QObject(parent) {}

    const QList<SwitcherItem>& items() const { return m_items; }
    // An index into items(); one outside them selects no tile.
    int selected() const { return m_selected; }
    const SwitcherMetrics& metrics() const { return m_metrics; }

    void setItems(const QList<SwitcherItem>& items);
    void setSelected(int selected);
    void setMetrics(const SwitcherMetrics& metrics);
    // Gives each item the Claude count found for its id, 0 where none was
    // found (the home item is never counted). Counts are matched by id, so a
    // scan that ends after its session still lands on the right projects.
    void applyClaudes(const QMap<QString, qint64>& counts);

Q_SIGNALS:
    void itemsChanged();
    void selectedChanged(int selected);
    void metricsChanged();

private:
    QList<SwitcherItem> m_items;
    int m_selected = 0;
    SwitcherMetrics m_metrics;
};

} // namespace kestro
