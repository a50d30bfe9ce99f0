#pragma once

#include "projects/ProjectSort.h"

#include <QAbstractButton>

class QMenu;

namespace kestro {

class Defaults;

// The sort button at the head of the home's project list: the current
// order's title and an arrow for its direction. Its menu lists the orders
// (picking the current one flips the direction) and the two directions.
// The choice is stored in `domain` and survives a restart.
class ProjectSortMenu : public QAbstractButton {
    Q_OBJECT
public:
    explicit ProjectSortMenu(Defaults& domain, QWidget* parent = nullptr);

    ProjectSorting::State state() const { return m_state; }
    // Picks an order, as its menu item does.
    void select(ProjectSort sort);
    // Sets the direction, as the "Order" items do.
    void setAscending(bool ascending);
    // The menu as it would open now (the caller owns it).
    QMenu* makeMenu(QWidget* parent);

    QSize sizeHint() const override;

Q_SIGNALS:
    void stateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void apply(const ProjectSorting::State& state);
    void popUp();

    Defaults& m_domain;
    ProjectSorting::State m_state;
};

} // namespace kestro
