#include "console/views/ConsoleHeader.h"

#include "console/ConsoleDropDelegates.h"
#include "console/TerminalGroup.h"
#include "console/TerminalPanel.h"
#include "console/views/ClaudeButtons.h"
#include "console/views/ConsoleColors.h"
#include "console/views/ConsoleDragSource.h"
#include "console/views/ConsoleMotion.h"
#include "console/views/GroupChip.h"
#include "console/views/NewTabGhost.h"
#include "kit/SpringValue.h"
#include "kit/SymbolButton.h"
#include "kit/Transitions.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <optional>

namespace kestro {

namespace {

// The spring of the drag feedback, in seconds.
constexpr double kPlaceholderResponse = ConsoleMotion::kDragResponse;

// The bar beside a chip that shows where a dragged tab would go. It fades
// in where it is first asked for, glides from one place to the next and
// fades out, all on the drag's spring.
class InsertionBar : public QWidget {
public:
    explicit InsertionBar(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(3, 20);
        hide();
        m_level = new SpringValue(this, ConsoleMotion::kDragResponse, ConsoleMotion::kDragDamping);
        m_x = new SpringValue(this, ConsoleMotion::kDragResponse, ConsoleMotion::kDragDamping);
        connect(m_level, &SpringValue::valueChanged, this, [this](double level) {
            if (level <= 0 && m_level->target() <= 0)
                hide();
        });
        connect(m_x, &SpringValue::valueChanged, this, [this](double x) { move(int(std::lround(x)), y()); });
    }

    // Shows the bar with its top left at `at`, or fades it out.
    void place(std::optional<QPoint> at) {
        if (!at) {
            m_level->setTarget(0);
            return;
        }
        if (!isVisible() || m_level->target() <= 0) {
            m_x->jumpTo(at->x());
            move(*at);
            show();
        } else {
            move(x(), at->y());
            m_x->setTarget(at->x());
        }
        raise();
        m_level->setTarget(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(std::clamp(m_level->value(), 0.0, 1.0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(ConsoleColors::tint(this));
        painter.drawRoundedRect(QRectF(rect()), 1.5, 1.5);
    }

private:
    SpringValue* m_level = nullptr;
    SpringValue* m_x = nullptr;
};

// The width of an arrow over an end of the chip strip.
constexpr int kArrowWidth = 24;

// A chevron over one end of the chip strip: the strip fades into the
// header's background under it, so a chip cut there reads as one of more.
class EdgeArrow : public SymbolButton {
public:
    EdgeArrow(bool later, QWidget* parent)
        : SymbolButton(later ? QStringLiteral("chevron.right") : QStringLiteral("chevron.left"),
                       later ? QStringLiteral("Show Later Tabs") : QStringLiteral("Show Earlier Tabs"),
                       QSize(kArrowWidth, ConsoleHeader::kHeight), 10, parent),
          m_later(later) {
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            const QColor solid = palette().color(QPalette::Window);
            QColor clear = solid;
            clear.setAlpha(0);
            QLinearGradient fade(QPointF(m_later ? 0 : width(), 0), QPointF(m_later ? width() : 0, 0));
            fade.setColorAt(0, clear);
            fade.setColorAt(0.5, solid);
            fade.setColorAt(1, solid);
            painter.fillRect(rect(), fade);
        }
        SymbolButton::paintEvent(event);
    }

private:
    bool m_later;
};

} // namespace

ConsoleHeader::ConsoleHeader(TerminalPanel& panel, QWidget* parent) : QWidget(parent), m_panel(&panel) {
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(4);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFixedHeight(kHeight);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAccessibleName(QStringLiteral("Terminal Tabs"));
    // The strip draws no focus and takes no keys: Tab passes it by.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_strip = new QWidget(m_scroll);
    m_strip->setAutoFillBackground(false);
    m_stripLayout = new QHBoxLayout(m_strip);
    m_stripLayout->setContentsMargins(0, 2, 0, 2);
    m_stripLayout->setSpacing(4);
    m_ghost = new NewTabGhost(m_strip);
    m_ghost->hide();
    m_stripLayout->addWidget(m_ghost, 0, Qt::AlignVCenter);
    m_stripLayout->addStretch(1);
    m_insertionBar = new InsertionBar(m_strip);
    m_scroll->setWidget(m_strip);
    row->addWidget(m_scroll, 1);
    // Over the strip, yet the header's own: the scroll area does not show
    // screen readers what it holds beside its view.
    m_earlier = new EdgeArrow(false, this);
    m_later = new EdgeArrow(true, this);
    connect(m_earlier, &QAbstractButton::clicked, this, [this] { scrollToward(false); });
    connect(m_later, &QAbstractButton::clicked, this, [this] { scrollToward(true); });
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &ConsoleHeader::placeArrows);
    connect(bar, &QScrollBar::rangeChanged, this, &ConsoleHeader::placeArrows);
    m_scroll->viewport()->installEventFilter(this);
    m_strip->installEventFilter(this);

    auto* filler = new QWidget(this);
    filler->setMinimumWidth(16);
    filler->setFixedHeight(30);
    row->addWidget(filler);

    auto* newTab = SymbolButton::header(QStringLiteral("plus"), QStringLiteral("New Terminal Tab (⌘N)"), this);
    connect(newTab, &QAbstractButton::clicked, this, [this] {
        if (m_panel)
            m_panel->newTab();
    });
    auto* shell =
        SymbolButton::header(QStringLiteral("rectangle.split.2x1"), QStringLiteral("New Shell Beside (⌘])"), this);
    connect(shell, &QAbstractButton::clicked, this, [this] {
        if (m_panel)
            m_panel->addPane(PaneKind::shell);
    });
    auto* claude = new ClaudeButtons(panel, this);
    m_maximize = SymbolButton::header(QString(), QString(), this);
    connect(m_maximize, &QAbstractButton::clicked, this, [this] {
        if (m_panel)
            m_panel->toggleMaximized();
    });
    auto* kill = SymbolButton::header(QStringLiteral("trash"), QStringLiteral("Kill Terminal (⌘W)"), this);
    connect(kill, &QAbstractButton::clicked, this, [this] {
        if (m_panel)
            m_panel->closeFocused();
    });
    auto* hide = SymbolButton::header(QStringLiteral("chevron.down"), QStringLiteral("Hide Terminal (⌘J)"), this);
    connect(hide, &QAbstractButton::clicked, this, [this] {
        if (m_panel)
            m_panel->hide();
    });
    for (QWidget* w : {static_cast<QWidget*>(newTab), static_cast<QWidget*>(shell), static_cast<QWidget*>(claude),
                       static_cast<QWidget*>(m_maximize), static_cast<QWidget*>(kill), static_cast<QWidget*>(hide)})
        row->addWidget(w, 0, Qt::AlignVCenter);

    const auto maximized = [this] {
        const bool on = m_panel->isMaximized();
        m_maximize->setSymbol(on ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                 : QStringLiteral("arrow.up.left.and.arrow.down.right"));
        m_maximize->setHelp(on ? QStringLiteral("Restore Size (⌘K)") : QStringLiteral("Full-Height Terminal (⌘K)"));
    };
    maximized();
    connect(&panel, &TerminalPanel::isMaximizedChanged, this, maximized);
    connect(&panel, &TerminalPanel::groupsChanged, this, &ConsoleHeader::rebuildChips);
    connect(&panel, &TerminalPanel::activeGroupIDChanged, this, &ConsoleHeader::markActive);
    // The whole row is the new-tab drop area; chips are drop areas of their own.
    setAcceptDrops(true);
    ConsoleDrag& drag = liveConsoleDrag();
    connect(&drag, &ConsoleDrag::itemChanged, this, &ConsoleHeader::followDrag);
    connect(&drag, &ConsoleDrag::targetChanged, this, &ConsoleHeader::followDrag);
    rebuildChips();
}

bool ConsoleHeader::event(QEvent* event) {
    if (m_panel && deliverConsoleDrop(event, [this] { return HeaderDropDelegate{liveConsoleDrag(), *m_panel}; }))
        return true;
    return QWidget::event(event);
}

bool ConsoleHeader::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
        // The strip or its view took a new size, or the active chip moved
        // or grew within the strip: a layout change. (Scrolling moves the
        // strip itself, which must not pull the active chip back.)
        if ((watched == m_scroll->viewport() || watched == m_strip) && event->type() == QEvent::Resize) {
            placeArrows();
            revealActiveSoon();
        } else if (auto* chip = qobject_cast<GroupChip*>(watched); chip && chip->isActive()) {
            revealActiveSoon();
        }
        break;
    case QEvent::Wheel:
        if (watched == m_scroll->viewport()) {
            // The strip scrolls only sideways: an up-down wheel moves it too.
            const QPoint delta = static_cast<QWheelEvent*>(event)->angleDelta();
            QScrollBar* bar = m_scroll->horizontalScrollBar();
            bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()) / 2);
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ConsoleHeader::revealActiveSoon() {
    if (m_revealPending)
        return;
    m_revealPending = true;
    QTimer::singleShot(0, this, [this] {
        m_revealPending = false;
        revealActive();
    });
}

void ConsoleHeader::revealActive() {
    for (GroupChip* chip : chips())
        if (chip->isActive())
            m_scroll->ensureWidgetVisible(chip, kArrowWidth, 0);
}

void ConsoleHeader::placeArrows() {
    const QScrollBar* bar = m_scroll->horizontalScrollBar();
    const QRect port(m_scroll->viewport()->mapTo(this, QPoint()), m_scroll->viewport()->size());
    // A chip never outgrows the room between the arrows, so the active one
    // always fits in view.
    for (GroupChip* chip : chips())
        chip->setWidthLimit(port.width() - 2 * kArrowWidth);
    m_earlier->move(port.left(), port.top());
    m_later->move(port.right() + 1 - kArrowWidth, port.top());
    m_earlier->setVisible(bar->value() > bar->minimum());
    m_later->setVisible(bar->value() < bar->maximum());
    m_earlier->raise();
    m_later->raise();
}

void ConsoleHeader::scrollToward(bool later) {
    const int left = m_scroll->horizontalScrollBar()->value();
    const int right = left + m_scroll->viewport()->width();
    GroupChip* next = nullptr;
    for (GroupChip* chip : chips()) {
        const QRect r = chip->geometry();
        if (later && r.right() >= right - kArrowWidth) {
            next = chip;
            break;
        }
        if (!later && r.left() < left + kArrowWidth)
            next = chip;
    }
    if (next)
        m_scroll->ensureWidgetVisible(next, kArrowWidth, 0);
}

void ConsoleHeader::followDrag() {
    const ConsoleDrag& drag = liveConsoleDrag();
    const auto& target = drag.target();
    const bool newTab = target == ConsoleDrag::Target::newTab();
    m_ghost->setGroup(drag.item() && drag.item()->kind == ConsoleDrag::Item::Kind::group);
    // The placeholder grows in from 0.85 of its size, held at its leading
    // edge, and fades out where it stood.
    const bool wasShown = m_ghost->isVisible();
    if (wasShown && !newTab)
        Transitions::leave(m_ghost, QPoint(), kPlaceholderResponse);
    m_ghost->setVisible(newTab);
    if (newTab && !wasShown)
        Transitions::enter(m_ghost, 0.85, kPlaceholderResponse);
    if (newTab)
        m_scroll->ensureWidgetVisible(m_ghost, 0, 0);

    GroupChip* chip = target && target->kind == ConsoleDrag::Target::Kind::chip && target->edge
                          ? m_chips.value(target->id)
                          : nullptr;
    auto* bar = static_cast<InsertionBar*>(m_insertionBar);
    if (!chip) {
        bar->place(std::nullopt);
        return;
    }
    const QRect r = chip->geometry();
    const int x = *target->edge == DropEdge::leading ? r.left() - 4 : r.right() + 4 - bar->width() + 1;
    bar->place(QPoint(std::max(0, x), r.center().y() - bar->height() / 2));
}

void ConsoleHeader::rebuildChips() {
    if (!m_panel)
        return;
    for (GroupChip* chip : chips())
        m_stripLayout->removeWidget(chip);
    const auto change = m_chips.sync(
        m_panel->groups(), [](const TerminalPanel::GroupPtr& group) { return group->id(); },
        [this](const TerminalPanel::GroupPtr& group) { return new GroupChip(group, *m_panel, m_strip); });
    for (GroupChip* gone : change.removed) {
        gone->hide();
        gone->deleteLater();
    }
    qsizetype index = 0;
    for (GroupChip* chip : chips()) {
        chip->installEventFilter(this);
        chip->setIndex(index);
        m_stripLayout->insertWidget(static_cast<int>(index), chip);
        chip->show();
        ++index;
    }
    markActive();
}

void ConsoleHeader::markActive() {
    // A null id when no tab is active: no chip's id is null. (Read as a
    // plain id: gcc 12 misreads a copied std::optional<QUuid> as possibly
    // uninitialized once inlined.)
    const QUuid active = m_panel ? m_panel->activeGroupID().value_or(QUuid()) : QUuid();
    for (auto it = m_chips.byKey().cbegin(); it != m_chips.byKey().cend(); ++it)
        it.value()->setActive(!active.isNull() && active == it.key());
    revealActiveSoon();
}

} // namespace kestro
