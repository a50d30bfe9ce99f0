#include "app/shell/TabBar.h"

#include "app/OpenTabs.h"
#include "app/shell/EditorTab.h"
#include "app/shell/SplitToggle.h"
#include "kit/Shades.h"
#include "kit/Spring.h"
#include "kit/SpringValue.h"
#include "kit/Transitions.h"
#include "platform/Appearance.h"
#include "platform/KeyNames.h"
#include "platform/Symbols.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

// The plus at the end of the strip: a new browser tab.
class NewTabButton : public QAbstractButton {
public:
    explicit NewTabButton(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("newTabButton"));
        setFixedSize(26, 26);
        setFocusPolicy(Qt::NoFocus);
        setToolTip(KeyNames::visible(QStringLiteral("New Browser Tab (⌘N)")));
        setAccessibleName(QStringLiteral("New browser tab"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Symbols::paint(p, QRectF((width() - 11) / 2.0, (height() - 11) / 2.0, 11, 11), QStringLiteral("plus"),
                       Shades::secondary(this));
    }
};

} // namespace

TabBar::TabBar(OpenTabs& tabs, const ProjectTree& tree, QWidget* parent)
    : QWidget(parent), m_tabs(tabs), m_tree(tree) {
    setObjectName(QStringLiteral("tabBar"));
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 6, 0);
    row->setSpacing(0);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->viewport()->installEventFilter(this);
    // The strip draws no focus and takes no keys: Tab passes it by.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_strip = new QWidget(m_scroll);
    m_strip->installEventFilter(this);
    m_newTab = new NewTabButton(m_strip);
    connect(static_cast<QAbstractButton*>(m_newTab), &QAbstractButton::clicked, &tabs,
            [this] { m_tabs.openBrowserTab(std::nullopt); });
    m_scroll->setWidget(m_strip);
    // (setWidget turns filling on; the bar paints the background itself.)
    m_strip->setAutoFillBackground(false);
    row->addWidget(m_scroll, 1);

    m_toggle = new SplitToggle(tabs, this);
    row->addWidget(m_toggle);

    // Only a tab that comes or goes changes the strip.
    connect(&tabs, &OpenTabs::inserted, this, &TabBar::rebuild);
    connect(&tabs, &OpenTabs::removed, this, &TabBar::rebuild);
    connect(&tabs, &OpenTabs::activeTabIDChanged, this, &TabBar::scrollToActive);
    rebuild();
}

int TabBar::scrollOffset() const { return m_scroll->horizontalScrollBar()->value(); }

void TabBar::rebuild() {
    // Tabs keep their views (and hover state) while they stay open.
    const auto change = m_items.sync(
        m_tabs.tabs(), [](const WorkspaceTab& t) { return t.id(); },
        [this](const WorkspaceTab& t) { return new EditorTab(m_tabs, m_tree, t, m_strip); });
    for (EditorTab* gone : change.removed) {
        // A closed tab fades out where it stood.
        Transitions::leave(gone, QPoint(), kTabResponse);
        m_x.remove(gone);
        gone->hide();
        gone->deleteLater();
    }
    for (EditorTab* item : change.added)
        item->show();
    arrange(true);
    // A new tab grows in from its leading edge and fades in; the tabs the
    // bar was made with are simply there.
    if (m_built)
        for (EditorTab* item : change.added)
            Transitions::enter(item, 0.92, kTabResponse);
    m_built = true;
}

QRect TabBar::place(const QWidget* item) const {
    SpringValue* x = m_x.value(item);
    return x ? QRect(int(std::lround(x->target())), item->y(), item->width(), item->height()) : item->geometry();
}

bool TabBar::isSliding() const {
    return std::any_of(m_x.cbegin(), m_x.cend(), [](const SpringValue* x) { return x->isMoving(); });
}

void TabBar::arrange(bool slide) {
    // 8 pixels on each side, 2 between items, each centred in the bar's height.
    QList<QWidget*> row;
    for (EditorTab* item : tabs())
        row << item;
    row << m_newTab;
    int left = 8;
    for (QWidget* item : std::as_const(row)) {
        // (The new-tab button has a fixed size and no hint.)
        const QSize size = item->sizeHint().expandedTo(item->minimumSize());
        const int top = (kHeight - size.height()) / 2;
        item->resize(size);
        SpringValue*& x = m_x[item];
        if (!x) {
            // New items take their place at once.
            x = new SpringValue(item, kTabResponse, 1.0, left);
            connect(x, &SpringValue::valueChanged, item, [item](double at) { item->move(int(std::lround(at)), item->y()); });
            item->move(left, top);
        } else if (slide || x->isMoving()) {
            item->move(item->x(), top);
            x->setTarget(left);
        } else {
            x->jumpTo(left);
            item->move(left, top);
        }
        left += size.width() + 2;
    }
    const int width = left - 2 + 8;
    if (m_strip->minimumWidth() != width) {
        m_strip->setMinimumWidth(width);
        // The scroll area takes the strip's new width now, not a turn later.
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(m_scroll, &request);
    }
}

void TabBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Titles may have changed while the bar was hidden.
    arrange(false);
    // Tabs restored before the bar had its size come into view as it shows.
    scrollToActive();
}

void TabBar::scrollToActive() {
    const auto id = m_tabs.activeTabID();
    if (!id)
        return;
    // After the strip has laid out a tab that was just added.
    QTimer::singleShot(0, this, [this, id = *id] {
        EditorTab* item = m_items.value(id);
        if (!item)
            return;
        QScrollBar* bar = m_scroll->horizontalScrollBar();
        const int viewWidth = m_scroll->viewport()->width();
        // Where the tab ends up, should the strip still be sliding.
        const QRect area = place(item);
        int target = bar->value();
        if (area.left() < target)
            target = area.left();
        else if (area.right() + 1 > target + viewWidth)
            target = area.right() + 1 - viewWidth;
        target = std::clamp(target, bar->minimum(), bar->maximum());
        if (m_scrolling)
            m_scrolling->stop();
        if (target == bar->value())
            return;
        if (Appearance::shared().reduceMotion() || !isVisible()) {
            bar->setValue(target);
            return;
        }
        auto* scroll = new QVariantAnimation(this);
        Spring::apply(*scroll, 0.25);
        scroll->setStartValue(bar->value());
        scroll->setEndValue(target);
        connect(scroll, &QVariantAnimation::valueChanged, bar, [bar](const QVariant& v) { bar->setValue(v.toInt()); });
        m_scrolling = scroll;
        scroll->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

bool TabBar::eventFilter(QObject* watched, QEvent* event) {
    // A tab asks for another width (a page's title came, a tab became the
    // split one): the row follows at once.
    if (watched == m_strip && event->type() == QEvent::LayoutRequest) {
        arrange(false);
        return true;
    }
    // The wheel scrolls the strip sideways, whichever way it turns.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->pixelDelta().isNull() ? wheel->angleDelta() / 4 : wheel->pixelDelta();
        const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
        QScrollBar* bar = m_scroll->horizontalScrollBar();
        bar->setValue(bar->value() - step);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TabBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Shades::textBackground(this));
    p.fillRect(QRect(0, height() - 1, width(), 1), Shades::separator(this));
}

} // namespace kestro
