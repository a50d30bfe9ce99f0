/*
 * Shows the current sort order as a title with an arrow and lets the user change it from a menu.
 * One state, loaded from the settings domain, feeds the painted text, the accessible name and the
 * menu. The menu items, select and setAscending all end in apply, which stores a new state before
 * it announces it. The menu is built anew for each opening, so its marks fit the state at that
 * moment.
 */
#include "projects/views/ProjectSortMenu.h"

#include "platform/Defaults.h"
#include "platform/Symbols.h"
#include "projects/views/HomeStyle.h"

#include <QActionGroup>
#include <QFontMetricsF>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace kestro {

namespace {

constexpr double kSortArrow = 10;

QFont sortTitleFont() { return HomeStyle::font(12, QFont::Medium); }

} // namespace

ProjectSortMenu::ProjectSortMenu(Defaults& domain, QWidget* parent)
    : QAbstractButton(parent), m_domain(domain), m_state(ProjectSorting::State::load(domain)) {
    setToolTip(QStringLiteral("Sort projects"));
    setAccessibleName(m_state.accessibleName());
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, &ProjectSortMenu::popUp);
}

void ProjectSortMenu::select(ProjectSort sort) { apply(m_state.selecting(sort)); }

void ProjectSortMenu::setAscending(bool ascending) {
    ProjectSorting::State next = m_state;
    next.ascending = ascending;
    apply(next);
}

void ProjectSortMenu::apply(const ProjectSorting::State& state) {
    // Picking the direction already in force ends here: nothing is written and no signal makes the
    // home sort again.
    if (state == m_state)
        return;
    m_state = state;
    // Member and store are both up to date before the signal goes out, so a listener that calls
    // state() gets the new order.
    m_state.store(m_domain);
    setAccessibleName(m_state.accessibleName());
    // Titles differ in width and sizeHint follows the title, so the layout has to ask again.
    updateGeometry();
    update();
    Q_EMIT stateChanged();
}

QMenu* ProjectSortMenu::makeMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    // The menu takes the home's dark palette when it shows.
    const QColor ink = HomeStyle::primaryText();
    for (ProjectSort sort : ProjectSorting::kAll) {
        QAction* item = menu->addAction(ProjectSorting::title(sort), this, [this, sort] { select(sort); });
        if (sort == m_state.sort)
            item->setIcon(Symbols::icon(m_state.ascending ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"),
                                        ink, 0.1875));
    }
    menu->addSeparator();
    menu->addSection(QStringLiteral("Order"));
    auto* order = new QActionGroup(menu);
    order->setExclusive(true);
    for (bool ascending : {true, false}) {
        // The label depends on the sort order as well as the direction, so it holds for the order
        // current when the menu is built.
        QAction* item = menu->addAction(ProjectSorting::directionLabel(m_state.sort, ascending), this,
                                        [this, ascending] { setAscending(ascending); });
        item->setCheckable(true);
        item->setChecked(ascending == m_state.ascending);
        order->addAction(item);
    }
    return menu;
}

void ProjectSortMenu::popUp() {
    QMenu* menu = makeMenu(this);
    // popup returns at once, so the menu cannot live on the stack as a local; it deletes itself
    // when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mapToGlobal(QPoint(0, height())));
}

QSize ProjectSortMenu::sizeHint() const {
    const QFontMetricsF m(sortTitleFont());
    // Title, a gap of 4, the arrow's 10 and 4 to spare: a title 80.3 wide asks for 98.3, rounded
    // up to 99.
    return {int(std::ceil(m.horizontalAdvance(ProjectSorting::title(m_state.sort)) + 4 + kSortArrow + 4)),
            int(std::ceil(m.height() + 6))};
}

void ProjectSortMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFont f = sortTitleFont();
    const QFontMetricsF m(f);
    const QString title = ProjectSorting::title(m_state.sort);
    const QColor ink = isDown() || underMouse() ? HomeStyle::primaryText() : HomeStyle::secondaryText();
    p.setFont(f);
    p.setPen(ink);
    const double titleWidth = m.horizontalAdvance(title);
    p.drawText(QRectF(0, 0, titleWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    p.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(p, QRectF(titleWidth + 4, (height() - kSortArrow) / 2, kSortArrow, kSortArrow),
                   m_state.ascending ? QStringLiteral("arrow.up") : QStringLiteral("arrow.down"), ink);
    if (hasFocus()) {
        p.setPen(QPen(HomeStyle::white(0.55), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
}

} // namespace kestro
