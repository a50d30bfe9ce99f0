#include "console/views/TerminalPanelView.h"

#include "console/ConsolePane.h"
#include "console/TerminalGroup.h"
#include "console/TerminalPanel.h"
#include "console/views/ConsoleHeader.h"
#include "console/views/ConsoleMotion.h"
#include "console/views/PaneView.h"
#include "kit/Motion.h"
#include "kit/Theme.h"
#include "kit/WindowAppearance.h"
#include "platform/Appearance.h"

#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <optional>

namespace kestro {

namespace {

// The hairline between two panes: the text colour at 15 % over the
// console's background, painted as the opaque colour that gives, which the
// raster engine fills straight away.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) {
        setFixedWidth(1);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        const QColor line = palette().color(QPalette::WindowText);
        const QColor under = palette().color(QPalette::Window);
        constexpr double a = 0.15;
        const auto mix = [](double top, double bottom) { return top * a + bottom * (1 - a); };
        QPainter(this).fillRect(event->rect(), QColor::fromRgbF(float(mix(line.redF(), under.redF())),
                                                                float(mix(line.greenF(), under.greenF())),
                                                                float(mix(line.blueF(), under.blueF()))));
    }
};

// Held while the shown row changes, when the pointer is away from the rows.
// Showing a row makes Qt ask the X server where the pointer is, to send
// enter events to a widget that appeared under it: a round trip that waits
// until the server has handled all it was sent before, tens of milliseconds
// when it is busy. Qt sends no such events while a widget grabs the mouse.
// This grab is held by a widget with no window of its own, so the server
// never hears of it, and only while the rows change, which delivers no mouse
// events. A grab or popup already in place is left alone.
class NoPointerQuery {
public:
    explicit NoPointerQuery(bool pointerAway) {
        if (!pointerAway || QWidget::mouseGrabber() || QApplication::activePopupWidget())
            return;
        m_holder.emplace();
        m_holder->grabMouse();
    }
    ~NoPointerQuery() {
        if (m_holder)
            m_holder->releaseMouse();
    }
    NoPointerQuery(const NoPointerQuery&) = delete;
    NoPointerQuery& operator=(const NoPointerQuery&) = delete;

private:
    std::optional<QWidget> m_holder;
};

} // namespace

// The panes of one tab, side by side with a divider between neighbours.
class TerminalPanelView::Row : public QWidget {
public:
    Row(std::shared_ptr<TerminalGroup> group, TerminalPanel& panel, QWidget* parent)
        : QWidget(parent), m_group(std::move(group)), m_panel(&panel) {
        m_layout = new QHBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
        connect(m_group.get(), &TerminalGroup::panesChanged, this, &Row::sync);
        connect(m_group.get(), &TerminalGroup::focusedPaneIDChanged, this, &Row::markFocus);
        sync();
    }

    const QList<PaneView*>& panes() const { return m_views.ordered(); }

    void sync() {
        if (!m_panel)
            return;
        // A pane that comes, goes or moves squeezes or widens its
        // neighbours: their terminals keep their grids until the row has
        // settled, and reflow once.
        if (!panes().isEmpty() && isVisible() && !samePanes())
            Motion::holdFor(ConsoleMotion::kPaneSettleMs);
        while (QLayoutItem* item = m_layout->takeAt(0)) {
            if (item->widget() && !qobject_cast<PaneView*>(item->widget()))
                delete item->widget();
            delete item;
        }
        const auto change = m_views.sync(
            m_group->panes(), [](const TerminalPanel::PanePtr& pane) { return pane->id(); },
            [this](const TerminalPanel::PanePtr& pane) { return new PaneView(pane, m_group, *m_panel, this); });
        for (PaneView* view : panes()) {
            if (view != panes().first())
                m_layout->addWidget(new Divider(this));
            m_layout->addWidget(view, 1);
            view->show();
        }
        // A pane that left this tab gives its terminal view back first, so
        // the tab that now holds it can take it in.
        qDeleteAll(change.removed);
        markFocus();
    }

    void markFocus() {
        const auto focused = m_group->focusedPaneID();
        const bool split = m_group->panes().size() > 1;
        for (PaneView* view : panes())
            view->setState(focused && *focused == view->pane()->id(), split);
    }

private:
    bool samePanes() const {
        const auto& shown = panes();
        const auto& now = m_group->panes();
        if (shown.size() != now.size())
            return false;
        for (qsizetype i = 0; i < now.size(); ++i)
            if (shown[i]->pane()->id() != now[i]->id())
                return false;
        return true;
    }

    std::shared_ptr<TerminalGroup> m_group;
    QPointer<TerminalPanel> m_panel;
    QHBoxLayout* m_layout = nullptr;
    KeyedChildren<QUuid, PaneView> m_views;
};

TerminalPanelView::TerminalPanelView(TerminalPanel& panel, QWidget* parent) : QWidget(parent), m_panel(&panel) {
    setAccessibleName(QStringLiteral("Terminal"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new ConsoleHeader(panel, this);
    column->addWidget(m_header);
    auto* stack = new QWidget(this);
    m_rows = new QStackedLayout(stack);
    m_empty = new QWidget(stack);
    m_rows->addWidget(m_empty);
    column->addWidget(stack, 1);
    connect(&panel, &TerminalPanel::groupsChanged, this, &TerminalPanelView::syncRows);
    connect(&panel, &TerminalPanel::activeGroupIDChanged, this, &TerminalPanelView::showActive);
    connect(&Appearance::shared(), &Appearance::changed, this, &TerminalPanelView::applyAppearance);
    applyAppearance();
    syncRows();
}

TerminalPanelView::~TerminalPanelView() = default;

void TerminalPanelView::syncRows() {
    if (!m_panel)
        return;
    const auto change = m_rowByGroup.sync(
        m_panel->groups(), [](const TerminalPanel::GroupPtr& group) { return group->id(); },
        [this](const TerminalPanel::GroupPtr& group) { return new Row(group, *m_panel, this); });
    for (Row* row : change.added)
        m_rows->addWidget(row);
    for (Row* gone : change.removed) {
        m_rows->removeWidget(gone);
        delete gone;
    }
    // Panes that moved between tabs may now be shown by a row that was
    // built before the row that gave them up let go of their views.
    for (Row* row : m_rowByGroup.ordered())
        row->sync();
    showActive();
}

void TerminalPanelView::showActive() {
    const auto active = m_panel ? m_panel->activeGroup() : nullptr;
    Row* row = active ? m_rowByGroup.value(active->id()) : nullptr;
    QWidget* shown = row ? static_cast<QWidget*>(row) : m_empty;
    if (m_rows->currentWidget() == shown)
        return;
    // Where Qt last saw the pointer outside the rows' area (on a chip just
    // clicked, say), no widget of the row shown can be under it.
    const NoPointerQuery quiet(!m_rows->parentWidget()->underMouse());
    m_rows->setCurrentWidget(shown);
}

QList<PaneView*> TerminalPanelView::shownPanes() const {
    if (auto* row = dynamic_cast<Row*>(m_rows->currentWidget()))
        return row->panes();
    return {};
}

PaneView* TerminalPanelView::paneView(const QUuid& paneID) const {
    for (Row* row : m_rowByGroup.ordered())
        for (PaneView* view : row->panes())
            if (view->pane()->id() == paneID)
                return view;
    return nullptr;
}

void TerminalPanelView::applyAppearance() {
    const bool dark = WindowAppearance::isDark(this);
    QPalette p = palette();
    p.setColor(QPalette::Window, Theme::Terminal::background().resolve(dark));
    p.setColor(QPalette::WindowText, dark ? QColor(0xEB, 0xEB, 0xF0) : QColor(0x1D, 0x1D, 0x1F));
    setPalette(p);
    update();
}

bool TerminalPanelView::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        applyAppearance();
    return QWidget::event(event);
}

void TerminalPanelView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}

} // namespace kestro
