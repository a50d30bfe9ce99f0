#include "console/views/GroupChip.h"

#include "console/ConsoleDropDelegates.h"
#include "console/ConsolePane.h"
#include "console/PaneTheme.h"
#include "console/TerminalGroup.h"
#include "console/TerminalPanel.h"
#include "console/views/ConsoleColors.h"
#include "console/views/ConsoleDragSource.h"
#include "console/views/ConsoleMotion.h"
#include "console/views/InlineRename.h"
#include "console/views/PaneIcon.h"
#include "kit/FontSize.h"
#include "kit/PlainToolTip.h"
#include "kit/ScaleEffect.h"
#include "kit/SpringValue.h"
#include "kit/SymbolButton.h"
#include "kit/TranslucentFill.h"
#include "kit/WindowAppearance.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>

namespace kestro {

namespace {
constexpr int kHeight = 28;
constexpr int kPad = 12;
constexpr int kSpacing = 6;
constexpr int kIcon = 11;
constexpr int kDot = 8;
constexpr int kCloseSize = 14;
constexpr int kMaxTitle = 200;
// The least room a title keeps under a width limit.
constexpr int kMinTitle = 24;
constexpr double kTargetedScale = 1.05;
constexpr double kDraggedOpacity = 0.45;
// The spring of the chip's own drag.
constexpr double kDragResponse = 0.15;

PaneTheme themeOf(const TerminalGroup& group) {
    if (const auto pane = group.focusedPane())
        return PaneTheme::named(pane->style().theme);
    return PaneTheme::named(QStringLiteral("default"));
}

// A button for screen readers, selected while its tab is the active one.
class ChipAccessible : public QAccessibleWidget {
public:
    explicit ChipAccessible(GroupChip* chip) : QAccessibleWidget(chip, QAccessible::Button) {}
    GroupChip* chip() const { return static_cast<GroupChip*>(widget()); }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = chip()->isActive();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction())
            chip()->click();
    }
};

QAccessibleInterface* chipAccessible(const QString&, QObject* object) {
    if (auto* chip = qobject_cast<GroupChip*>(object))
        return new ChipAccessible(chip);
    return nullptr;
}
} // namespace

struct GroupChip::Parts {
    QRectF icon;
    std::optional<QRectF> dot;
    QRectF title;
    std::optional<QRectF> count;
    QRectF close;
    int width = 0;
};

GroupChip::GroupChip(std::shared_ptr<TerminalGroup> group, TerminalPanel& panel, QWidget* parent)
    : QAbstractButton(parent), m_group(std::move(group)), m_panel(&panel) {
    static const bool installed = [] {
        QAccessible::installFactory(chipAccessible);
        return true;
    }();
    (void)installed;
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::OpenHandCursor);
    setAttribute(Qt::WA_Hover);
    m_close = new SymbolButton(QStringLiteral("xmark"), QString(), QSize(kCloseSize, kCloseSize), 7, this);
    m_close->hide();
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_panel)
            m_panel->close(m_group);
    });
    connect(this, &QAbstractButton::clicked, this, &GroupChip::select);
    const auto changed = [this] { refresh(); };
    connect(m_group.get(), &TerminalGroup::titleChanged, this, changed);
    const auto paneChanged = [this] {
        watchFocusedPane();
        refresh();
    };
    connect(m_group.get(), &TerminalGroup::panesChanged, this, paneChanged);
    connect(m_group.get(), &TerminalGroup::focusedPaneIDChanged, this, paneChanged);
    watchFocusedPane();
    setAcceptDrops(true);
    m_ringLevel = new SpringValue(this, ConsoleMotion::kDragResponse, ConsoleMotion::kDragDamping);
    m_dragLevel = new SpringValue(this, kDragResponse);
    connect(m_ringLevel, &SpringValue::valueChanged, this, &GroupChip::showScale);
    ConsoleDrag& drag = liveConsoleDrag();
    connect(&drag, &ConsoleDrag::itemChanged, this, &GroupChip::followDrag);
    connect(&drag, &ConsoleDrag::targetChanged, this, &GroupChip::followDrag);
    refresh();
    followDrag();
}

GroupChip::~GroupChip() = default;

void GroupChip::watchFocusedPane() {
    disconnect(m_styleWatch);
    if (const auto pane = m_group->focusedPane())
        m_styleWatch = connect(pane.get(), &ConsolePane::styleChanged, this, &GroupChip::refresh);
}

void GroupChip::setActive(bool active) {
    if (active == m_active)
        return;
    m_active = active;
    refresh();
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

QFont GroupChip::titleFont() const {
    QFont f = FontSize::sized(font(), 11.5);
    f.setWeight(m_active || m_rename ? QFont::Medium : QFont::Normal);
    return f;
}

GroupChip::Parts GroupChip::parts() const {
    Parts p;
    const double mid = kHeight / 2.0;
    double x = kPad;
    p.icon = QRectF(x, mid - kIcon / 2.0, kIcon, kIcon);
    x += kIcon + kSpacing;
    if (themeOf(*m_group).background) {
        p.dot = QRectF(x, mid - kDot / 2.0, kDot, kDot);
        x += kDot + kSpacing;
    }
    double countWidth = 0;
    if (m_group->panes().size() >= 2) {
        QFont small = FontSize::sized(font(), 9.5);
        small.setWeight(QFont::DemiBold);
        countWidth = QFontMetricsF(small).horizontalAdvance(QString::number(m_group->panes().size())) + 10;
    }
    const QFontMetricsF fm(titleFont());
    double titleWidth = m_rename ? 140 : std::min<double>(kMaxTitle, fm.horizontalAdvance(m_group->title()) + 1);
    if (m_widthLimit) {
        const double rest = x + (countWidth > 0 ? kSpacing + countWidth : 0) + kSpacing + kCloseSize + kPad;
        titleWidth = std::min(titleWidth, std::max<double>(kMinTitle, *m_widthLimit - rest));
    }
    p.title = QRectF(x, 0, titleWidth, kHeight);
    x += titleWidth;
    if (countWidth > 0) {
        x += kSpacing;
        p.count = QRectF(x, mid - 7, countWidth, 14);
        x += countWidth;
    }
    x += kSpacing;
    p.close = QRectF(x, mid - kCloseSize / 2.0, kCloseSize, kCloseSize);
    // The close button's place is kept while it is hidden, so the chip
    // never changes width under the pointer.
    x += kCloseSize;
    p.width = static_cast<int>(std::ceil(x + kPad));
    return p;
}

QSize GroupChip::sizeHint() const { return {parts().width, kHeight}; }

void GroupChip::setWidthLimit(std::optional<int> limit) {
    if (limit == m_widthLimit)
        return;
    m_widthLimit = limit;
    refresh();
}

void GroupChip::refresh() {
    const QString title = m_group->title();
    // The title is what a program in the tab set: shown as it stands, not
    // read as markup or as a help text with key glyphs and a trailing key.
    setAccessibleName(title);
    // Described by its count of panes, where it has several, else by its
    // tooltip (the description comes first so that the tooltip's can follow).
    const int count = static_cast<int>(m_group->panes().size());
    setAccessibleDescription(count >= 2 ? QString::number(count) + QStringLiteral(" panes") : QString());
    setPlainToolTip(this, title);
    setPlainToolTip(m_close, QStringLiteral("Close ") + title);
    m_close->setAccessibleName(QStringLiteral("Close ") + title);
    updateGeometry();
    resizeEvent(nullptr);
    update();
}

void GroupChip::resizeEvent(QResizeEvent*) {
    const Parts p = parts();
    m_close->move(p.close.topLeft().toPoint());
    if (m_rename) {
        m_rename->setGeometry(p.title.toRect().adjusted(0, 5, 0, -5));
    }
}

void GroupChip::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    m_hovering = true;
    m_close->setVisible(true);
}

void GroupChip::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    m_close->setVisible(false);
}

bool GroupChip::event(QEvent* event) {
    if (m_panel && deliverConsoleDrop(event, [this] {
            return ChipDropDelegate{liveConsoleDrag(), m_group, *m_panel, m_index, static_cast<double>(width())};
        }))
        return true;
    return QAbstractButton::event(event);
}

bool GroupChip::isTargeted() const {
    return liveConsoleDrag().target() == ConsoleDrag::Target::chip(m_group->id());
}

double GroupChip::scale() const { return 1 + (kTargetedScale - 1) * m_ringLevel->value(); }

double GroupChip::opacity() const { return 1 - (1 - kDraggedOpacity) * m_dragLevel->value(); }

void GroupChip::followDrag() {
    m_ringLevel->setTarget(isTargeted() ? 1 : 0);
    m_dragLevel->setTarget(liveConsoleDrag().item() == ConsoleDrag::Item::group(m_group->id()) ? 1 : 0);
    update();
}

// The chip grows about its centre past its own rectangle, so it is drawn
// through an effect while it is grown and plainly once it is back.
void GroupChip::showScale(double ringLevel) {
    auto* effect = dynamic_cast<ScaleEffect*>(graphicsEffect());
    if (ringLevel <= 0) {
        if (effect)
            setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new ScaleEffect(QPointF(0.5, 0.5), this);
        setGraphicsEffect(effect);
    }
    effect->setScale(scale());
}

// Press and release are handled here rather than by the button's own
// handlers, which repaint at once: that paints the whole window there and
// then, every terminal with output waiting included, and holds up the switch
// to the tab. The pressed look is painted with the next frame instead.
void GroupChip::mousePressEvent(QMouseEvent* event) {
    m_pressPos.reset();
    if (event->button() != Qt::LeftButton || !hitButton(event->position().toPoint())) {
        event->ignore();
        return;
    }
    if (!m_rename)
        m_pressPos = event->position().toPoint();
    m_pressed = true;
    setDown(true);
    Q_EMIT pressed();
    event->accept();
}

void GroupChip::mouseMoveEvent(QMouseEvent* event) {
    if (m_pressPos && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - *m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        m_pressPos.reset();
        m_pressed = false;
        setDown(false); // a drag is no click
        startConsoleDrag(this, ConsoleDrag::Item::group(m_group->id()), m_group->title(),
                         m_group->containsClaude());
        return;
    }
    if (!m_pressed || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    setDown(hitButton(event->position().toPoint()));
    event->accept();
}

void GroupChip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressed) {
        event->ignore();
        return;
    }
    m_pressed = false;
    m_pressPos.reset();
    const bool click = isDown() && hitButton(event->position().toPoint());
    setDown(false);
    Q_EMIT released();
    if (click)
        Q_EMIT clicked(false);
    event->accept();
}

void GroupChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    const bool dark = WindowAppearance::isDark(this);
    const PaneTheme theme = themeOf(*m_group);
    const auto accent = theme.accent;
    const Parts p = parts();
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = capsule.height() / 2;

    if (m_active) {
        QColor fill = accent ? *accent : ConsoleColors::quaternary(this);
        if (accent)
            fill.setAlphaF(0.18);
        // Repainted on every step of a seam drag, as the console moves.
        drawTranslucentRoundedRect(painter, capsule, radius, Qt::NoPen, fill);
    }
    if (const double level = std::min(m_ringLevel->value(), 1.0); level > 0) {
        // The drop ring: a pane dropped here joins this tab.
        QColor tint = ConsoleColors::tint(this);
        QColor wash = tint;
        wash.setAlphaF(0.12 * level);
        tint.setAlphaF(tint.alphaF() * level);
        painter.setBrush(wash);
        painter.setPen(QPen(tint, 1.5));
        const QRectF ring = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }

    QColor iconColor = accent ? *accent : (m_active ? ConsoleColors::tint(this) : ConsoleColors::secondary(this));
    painter.save();
    if (!m_active && m_group->containsClaude())
        painter.setOpacity(painter.opacity() * 0.7);
    PaneIcon::paint(painter, p.icon, m_group->containsClaude(), iconColor);
    painter.restore();

    if (p.dot) {
        painter.setBrush(ConsoleColors::background(theme).resolve(dark));
        painter.setPen(QPen(accent ? *accent : ConsoleColors::secondary(this), 1.5));
        painter.drawEllipse(p.dot->adjusted(0.75, 0.75, -0.75, -0.75));
    }

    if (!m_rename) {
        painter.setFont(titleFont());
        painter.setPen(m_active ? ConsoleColors::primary(this) : ConsoleColors::secondary(this));
        const QString shown =
            QFontMetricsF(titleFont()).elidedText(m_group->title(), Qt::ElideMiddle, p.title.width());
        painter.drawText(p.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

    if (p.count) {
        drawTranslucentRoundedRect(painter, *p.count, p.count->height() / 2, Qt::NoPen,
                                   ConsoleColors::quaternary(this));
        QFont small = FontSize::sized(font(), 9.5);
        small.setWeight(QFont::DemiBold);
        painter.setFont(small);
        painter.setPen(ConsoleColors::secondary(this));
        painter.drawText(*p.count, Qt::AlignCenter, QString::number(m_group->panes().size()));
    }
}

void GroupChip::select() {
    if (!m_panel)
        return;
    m_panel->setActiveGroupID(m_group->id());
    if (const auto pane = m_group->focusedPane())
        m_panel->focus(pane);
}

void GroupChip::mouseDoubleClickEvent(QMouseEvent* event) {
    // The first click of the pair selected the tab; the second renames it.
    if (event->button() == Qt::LeftButton) {
        startRename();
        return;
    }
    QAbstractButton::mouseDoubleClickEvent(event);
}

void GroupChip::startRename() {
    if (m_rename)
        return;
    m_rename = new InlineRename(
        m_group->title(), FontSize::sized(font(), 11.5),
        [this](std::optional<QString> name) { endRename(true, name); }, [this] { endRename(false, std::nullopt); },
        this);
    setCursor(Qt::ArrowCursor);
    m_rename->show();
    refresh();
}

void GroupChip::endRename(bool commit, const std::optional<QString>& name) {
    if (commit)
        m_group->setName(name);
    if (m_rename) {
        m_rename->hide();
        m_rename->deleteLater();
        m_rename = nullptr;
    }
    setCursor(Qt::OpenHandCursor);
    select();
    refresh();
}

void GroupChip::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Rename Tab…"), this, &GroupChip::startRename);
    menu.addAction(QStringLiteral("Close Tab"), this, [this] {
        if (m_panel)
            m_panel->close(m_group);
    });
    menu.exec(event->globalPos());
}

} // namespace kestro
