/*
 * Turns a status snapshot into a row of small text items and keeps that row within the strip's
 * width. The static `items` decides what reads and how, `build` makes one widget per kind once,
 * and `show_` matches those widgets to each new status. `fit` runs last, after a new status, a
 * resize or a change of scale, and hides or shortens what has no room, always starting again from
 * the full list in `m_items`. The two capsules open popups held by `QPointer`, since those windows
 * delete themselves when closed. A chosen permission mode goes out through `m_switchMode` and
 * shows only when it comes back in a status.
 */
#include "chat/views/ChatStatusStrip.h"

#include "chat/PermissionModes.h"
#include "chat/engine/ClaudeChat.h"
#include "chat/views/ChatCardLabel.h"
#include "chat/views/ChatCardSymbol.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/StatusMark.h"
#include "chat/views/SubagentList.h"
#include "chat/views/UsageRing.h"
#include "kit/ContinuousCorners.h"
#include "kit/PlainToolTip.h"
#include "kit/PopoverWindow.h"
#include "kit/ScaleEffect.h"
#include "kit/Transitions.h"
#include "platform/ColorMath.h"
#include "platform/CurrencyText.h"
#include "platform/Symbols.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestro {

namespace {

// Text size before the chat's scale is applied; the labels, symbols and the subagent capsule share
// it.
constexpr double kStripText = 11;
// Shared by what leaves and what enters, so that both halves of a changed state keep the same
// pace.
constexpr double kStripResponse = 0.2;
constexpr int kPopoverGap = 4;

// Raises the first character and leaves the rest as it is, so inner capitals survive: "acceptAll"
// becomes "AcceptAll". Empty text comes back empty.
QString uppercasedFirst(const QString& text) { return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1); }

// A share as a whole percentage, halves away from zero.
QString stripPercent(double fraction) { return QString::number(qint64(std::llround(fraction * 100))); }

// Maps the strip's own shades to the label's. Tertiary leaves the switch and shares the final
// return, so a value outside the enum gets a shade too.
ChatCardLabel::Shade cardShade(ChatStatusStrip::Shade shade) {
    switch (shade) {
    case ChatStatusStrip::Shade::secondary: return ChatCardLabel::Shade::secondary;
    case ChatStatusStrip::Shade::tint: return ChatCardLabel::Shade::tint;
    case ChatStatusStrip::Shade::red: return ChatCardLabel::Shade::red;
    case ChatStatusStrip::Shade::tertiary: break;
    }
    return ChatCardLabel::Shade::tertiary;
}

// The dynamic property that marks a capsule for the accessibility factory, which must tell it from
// other plain buttons.
constexpr char kPopupCapsule[] = "popupCapsule";

// A capsule that opens a popup (the mode menu, the subagent list), for
// screen readers: a button whose open popup is its child. A popup window is
// no child of the application's tree, so without this its rows could not
// be reached.
class PopupCapsuleAccessible : public QAccessibleWidget {
public:
    explicit PopupCapsuleAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}

    // The open popup counts as one child after the ordinary ones. `childCount`, `child` and
    // `indexOfChild` must agree on that place: with no other children the count is 1 and the popup
    // has index 0.
    int childCount() const override { return QAccessibleWidget::childCount() + (popover() ? 1 : 0); }
    QAccessibleInterface* child(int index) const override {
        if (index == QAccessibleWidget::childCount() && popover())
            return QAccessible::queryAccessibleInterface(popover());
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child && popover() && child->object() == popover())
            return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }
    // Press is offered here and carried out in `doAction` as a real click, so a screen reader
    // opens the popup through the same `clicked` signal as the pointer does.
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override {
        if (action == pressAction())
            static_cast<QAbstractButton*>(widget())->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    // Looked up on each call instead of being stored, as popups come and go. It finds only a
    // visible window that is a direct child of the capsule, so a popup with another parent would
    // not be reported.
    QWidget* popover() const {
        for (QWidget* child : widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isWindow() && child->isVisible())
                return child;
        return nullptr;
    }
};

// `StripCapsule` declares no `Q_OBJECT`, so its meta-object gives the class name
// `QAbstractButton`; the property then singles out the capsules. A null result leaves the object
// to Qt's other factories.
QAccessibleInterface* popupCapsuleAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("QAbstractButton") && object && object->property(kPopupCapsule).toBool())
        return new PopupCapsuleAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

// A capsule button of the strip: an optional symbol and a text on a filled
// capsule that is also its click area.
class StripCapsule : public QAbstractButton {
public:
    StripCapsule(double textSize, QFont::Weight weight, QWidget* parent)
        : QAbstractButton(parent), m_size(textSize), m_weight(weight) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The static's initializer runs with the first capsule only, so the factory is installed
        // once however many capsules are made.
        static const bool installed = [] {
            QAccessible::installFactory(popupCapsuleAccessible);
            return true;
        }();
        Q_UNUSED(installed);
        setProperty(kPopupCapsule, true);
        // The font is worked out anew from the unscaled `m_size`, so repeated changes of scale do
        // not add up. The size hint is measured from that font, hence the new geometry.
        ChatContext::follow(this, [this] {
            setFont(ChatStyle::font(m_size, ChatContext::scaleOf(this), m_weight));
            updateGeometry();
        });
    }

    enum class Fill { quaternary, tint };

    // Asks for neither layout nor repaint: `build` calls it once, before the capsule joins the
    // row.
    void setSymbol(const QString& symbol) { m_symbol = symbol; }
    // `opacity` multiplies the alpha the colour already has; it does not replace it.
    void setFill(Fill fill, double opacity) {
        m_fill = fill;
        m_opacity = opacity;
        update();
    }
    // New text changes the width as well as the picture, so the layout has to ask for the size
    // again before the repaint is enough.
    void setLabel(const QString& text) {
        setText(text);
        updateGeometry();
        update();
    }

    // Adds up the same measures `paintEvent` steps through: 6 at each side, and the symbol with a
    // gap of 4 when there is one. A change to one needs the same change in the other, or the text
    // is cut or sits off centre. Rounding up keeps the last fraction of a pixel.
    QSize sizeHint() const override {
        const double z = ChatContext::scaleOf(this);
        const QFontMetricsF metrics(font());
        double width = metrics.horizontalAdvance(text()) + 2 * ChatStyle::length(6, z);
        if (!m_symbol.isEmpty())
            width += symbolSide() + ChatStyle::length(4, z);
        return QSize(qCeil(width), qCeil(metrics.height() + 2 * ChatStyle::length(1.5, z)));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double z = ChatContext::scaleOf(this);
        QColor fill = m_fill == Fill::tint ? ChatStyle::tint(this) : ChatStyle::quaternary(this);
        // A pressed capsule is half as strong again: a fill set to 0.16 is multiplied by 0.24. One
        // set to 0.7 comes to 1.05, which on an opaque colour would pass the top of the alpha
        // range, hence the cap at 1.
        fill.setAlphaF(float(std::min(1.0, fill.alphaF() * m_opacity * (isDown() ? 1.5 : 1.0))));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        ContinuousCorners::draw(painter, QRectF(rect()), height() / 2.0);
        if (hasFocus()) {
            painter.setPen(QPen(ChatStyle::tint(this), 1.5));
            painter.setBrush(Qt::NoBrush);
            // The pen is 1.5 wide and centred on its path, so an inset of 0.75 keeps the whole
            // stroke inside the widget. The radius shrinks by the same amount to stay parallel to
            // the edge.
            ContinuousCorners::draw(painter, QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), height() / 2.0 - 0.75);
        }
        // The text reads on the capsule.
        const QColor under = ColorMath::over(fill, palette().color(QPalette::Window));
        // The fill is translucent, so the ink is measured against the fill laid over the window
        // colour, which is what the eye sees behind the text. A press changes that colour, and the
        // ink is worked out again with it.
        const QColor ink = ColorMath::reaching(ChatStyle::tertiary(this), under, ChatStyle::kTinyTextContrast);
        double x = ChatStyle::length(6, z);
        if (!m_symbol.isEmpty()) {
            const double side = symbolSide();
            Symbols::paint(painter, QRectF(x, (height() - side) / 2, side, side), m_symbol, ink);
            x += side + ChatStyle::length(4, z);
        }
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         text());
    }

private:
    // Taken from the font's height, so the symbol follows the scale with the text. Both the size
    // hint and the painting use it.
    double symbolSide() const { return QFontMetricsF(font()).height() * 0.85; }

    double m_size;
    QFont::Weight m_weight;
    QString m_symbol;
    Fill m_fill = Fill::quaternary;
    double m_opacity = 1;
};

// One item of the mode menu: a check column, the mode's name and, under
// it, its detail. The menu handles the pointer and the keys; the item draws
// the highlight of the menu's active action.
class ModeMenuItem : public QWidget {
public:
    ModeMenuItem(QMenu* menu, QAction* action, const PermissionModes::Mode& mode, bool checked)
        : QWidget(menu), m_menu(menu), m_action(action), m_name(mode.name), m_detail(mode.detail), m_checked(checked) {
        // Without this the item, lying over the menu, would take the pointer's events and the menu
        // could neither highlight nor trigger its action.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Every item repaints whichever action is hovered, so the one that loses the highlight is
        // redrawn along with the one that gains it.
        connect(menu, &QMenu::hovered, this, qOverload<>(&QWidget::update));
    }

    // Neither line is wrapped or shortened: the wider of the name and the detail sets the width.
    // The detail may be the reason a mode is refused, so it can well be the longer one.
    QSize sizeHint() const override {
        const QFontMetrics name(font());
        const QFontMetrics detail(detailFont());
        const int width = std::max(name.horizontalAdvance(m_name), detail.horizontalAdvance(m_detail));
        return QSize(checkColumn() + width + 2 * padding(), name.height() + detail.height() + 2 * padding());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Asked of the menu at each paint, so no copy of the highlight can fall out of step with
        // it.
        const bool active = m_menu->activeAction() == m_action;
        const QPalette& p = m_menu->palette();
        const QColor background = active ? p.color(QPalette::Highlight) : p.color(QPalette::Window);
        if (active)
            painter.fillRect(rect(), background);
        QColor faint = active ? p.color(QPalette::HighlightedText) : p.color(QPalette::WindowText);
        // The detail starts as the normal ink at 70 percent and is then brought up to a contrast
        // of 4.5 with this row's own background. The background therefore has to be settled first,
        // as the highlight differs from the window colour.
        faint.setAlphaF(0.7f);
        faint = ColorMath::reaching(faint, background, 4.5);
        // A disabled item is drawn all in the fainter ink.
        const QColor text = !m_action->isEnabled()
                                ? faint
                                : (active ? p.color(QPalette::HighlightedText) : p.color(QPalette::WindowText));
        const QFontMetrics name(font());
        // Only the mark depends on the check; its column is kept either way, so the names of all
        // modes line up.
        if (m_checked) {
            const double side = name.height() * 0.7;
            Symbols::paint(painter, QRectF(padding() + (checkColumn() - side) / 2, padding() + (name.height() - side) / 2,
                                           side, side),
                           QStringLiteral("checkmark"), text);
        }
        const int x = padding() + checkColumn();
        painter.setPen(text);
        painter.setFont(font());
        painter.drawText(QRect(x, padding(), width() - x - padding(), name.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         m_name);
        painter.setPen(faint);
        painter.setFont(detailFont());
        painter.drawText(QRect(x, padding() + name.height(), width() - x - padding(), QFontMetrics(detailFont()).height()),
                         Qt::AlignLeft | Qt::AlignVCenter, m_detail);
    }

private:
    // Used for measuring and for drawing alike, so the detail takes the room that was reserved for
    // it.
    QFont detailFont() const {
        QFont f = font();
        f.setPointSizeF(f.pointSizeF() * 0.85);
        return f;
    }
    int padding() const { return 5; }
    int checkColumn() const { return QFontMetrics(font()).height() + 4; }

    QMenu* m_menu;
    QAction* m_action;
    QString m_name;
    QString m_detail;
    bool m_checked;
};

// The popup the subagent list hangs in, above the capsule as the strip lies
// at the bottom of the chat (below it when the screen has no room above). A
// click outside closes it; a click on the capsule that closes it does not
// open it again.
class SubagentPopover : public PopoverWindow {
public:
    SubagentPopover(QAbstractButton* anchor, const QList<ChatSubagent>& agents)
        : PopoverWindow(anchor, Focus::grab, Side::above) {
        setGap(kPopoverGap);
        setOwner(anchor);
        // Closing ends the popover's life; the strip's `m_popover` turns null by itself once the
        // window is deleted.
        setAttribute(Qt::WA_DeleteOnClose);
        setAccessibleName(QStringLiteral("Subagents"));
        // A window takes no palette from its parent: the chat's scheme.
        setPalette(anchor->palette());
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        m_list = new SubagentList(agents, this);
        layout->addWidget(m_list);
        // Covers growth and shrinkage from within the list, such as cards that open. The size test
        // spares a window that already fits from being placed again, and before the first showing
        // `setShowsAgents` calls `fit` itself.
        connect(m_list, &SubagentList::contentChanged, this, [this] {
            if (isVisible() && m_list->size() != m_list->sizeHint())
                fit();
        });
    }

    SubagentList* list() const { return m_list; }

    void setAgents(const QList<ChatSubagent>& agents) {
        m_list->setAgents(agents);
        fit();
    }

    // Takes the list's size and places itself anew.
    void fit() {
        // The order matters: the window takes its size from the list, and its place from its own
        // size.
        m_list->setFixedSize(m_list->sizeHint());
        adjustSize();
        place();
    }

protected:
    QColor edgeColor() const override { return ChatStyle::separator(this); }

private:
    SubagentList* m_list;
};

} // namespace

ChatStatusStrip::ChatStatusStrip(ClaudeChat& chat, const ChatStatusInfo& status, QWidget* parent)
    : ChatStatusStrip(
          [chat = QPointer<ClaudeChat>(&chat)](const QString& mode) {
              // The callback may outlive the chat; the `QPointer` is null by then and the choice
              // goes nowhere.
              if (chat)
                  chat->setPermissionMode(mode);
          },
          status, parent) {
    // Set after the delegated constructor has run, which is early enough since only `openModeMenu`
    // reads it. The chat is asked at each opening, so the answer is current. A strip made with a
    // bare `ModeSwitch` leaves this empty and offers every mode.
    m_whyUnavailable = [chat = QPointer<ClaudeChat>(&chat)](const QString& mode) -> std::optional<QString> {
        if (chat && mode == QLatin1String("bypassPermissions") && !chat->canBypassPermissions())
            return QString(ClaudeChat::bypassUnavailable);
        return std::nullopt;
    };
}

// `build` has to come first, as `applyScale` and `show_` both look up the widgets it stores. The
// first status appears without animation.
ChatStatusStrip::ChatStatusStrip(ModeSwitch switchMode, const ChatStatusInfo& status, QWidget* parent)
    : QWidget(parent), m_switchMode(std::move(switchMode)), m_status(status) {
    setAccessibleName(QStringLiteral("Status"));
    build();
    ChatContext::follow(this, [this] { applyScale(); });
    show_(false);
}

ChatStatusStrip::~ChatStatusStrip() {
    // The popups go while the strip is still whole. Deleting a null `QPointer` does nothing, so
    // closed ones need no test.
    delete m_modeMenu;
    delete m_popover;
}

// A mode that is not listed here still gets a readable name from its own identifier, so a new one
// shows without a change to this function.
QString ChatStatusStrip::modeName(const QString& mode) {
    if (mode == QLatin1String("bypassPermissions"))
        return QStringLiteral("Bypass");
    if (mode == QLatin1String("acceptEdits"))
        return QStringLiteral("Accept Edits");
    if (mode == QLatin1String("plan"))
        return QStringLiteral("Plan");
    if (mode == QLatin1String("default"))
        return QStringLiteral("Ask");
    return uppercasedFirst(mode);
}

// Depends on its arguments alone and touches no widget. The state is appended in every case and
// comes last, so the list is never empty. The order on screen is set by `build`, which has to keep
// to the same sequence.
QList<ChatStatusStrip::Item> ChatStatusStrip::items(const ChatStatusInfo& status, const QLocale& locale) {
    QList<Item> items;
    if (status.modelName)
        items.append({Kind::model, *status.modelName, {}, Shade::secondary});
    // All three values are needed; one missing leaves out the whole item. A fraction of 0.426
    // reads "43%", and the tooltip gives the exact counts the short text rounds.
    if (status.contextFraction && status.contextUsed && status.contextWindow)
        items.append({Kind::context,
                      stripPercent(*status.contextFraction) + QStringLiteral("% · ") +
                          ChatStatusInfo::tokens(*status.contextUsed) + QLatin1Char('/') +
                          ChatStatusInfo::tokens(*status.contextWindow),
                      QStringLiteral("Context window: ") + locale.toString(*status.contextUsed) + QStringLiteral(" of ") +
                          locale.toString(*status.contextWindow) + QStringLiteral(" tokens")});
    if (status.effort)
        items.append({Kind::effort, uppercasedFirst(*status.effort), QStringLiteral("Effort")});
    // The limit's share shows even when its reset time is unknown; only the tooltip gets shorter.
    // The time is turned into local time before it is written.
    if (status.sessionUsed)
        items.append({Kind::session, QStringLiteral("5h ") + stripPercent(*status.sessionUsed) + QLatin1Char('%'),
                      status.sessionResetsAt
                          ? QStringLiteral("5-hour limit resets ") +
                                locale.toString(status.sessionResetsAt->toLocalTime().time(), QLocale::ShortFormat)
                          : QStringLiteral("5-hour limit")});
    if (status.permissionMode) {
        const QString name = modeName(*status.permissionMode);
        items.append({Kind::mode, name, QStringLiteral("Permission mode: ") + name + QStringLiteral(". Click to switch.")});
    }
    if (!status.subagents.isEmpty()) {
        // With three subagents, one of them running, the text is "1 running"; once none runs it is
        // "3 agents", counting the finished ones. `show_` recognises the first form by its ending.
        const auto running = std::count_if(status.subagents.begin(), status.subagents.end(), [](const ChatSubagent& a) {
            return a.status == ChatSubagent::Status::running;
        });
        items.append({Kind::subagents,
                      running > 0 ? QString::number(running) + QStringLiteral(" running")
                                  : QString::number(status.subagents.size()) + QStringLiteral(" agents"),
                      QStringLiteral("Subagents")});
    }
    // A cost of zero is left out just like an unknown one.
    if (status.cost && *status.cost > 0)
        items.append({Kind::cost, CurrencyText::format(*status.cost, QStringLiteral("USD"), locale), {}});
    // Every state not named here falls through to "Ready".
    const ClaudeChatState& state = status.state;
    if (state.is<ClaudeChatState::Starting>())
        items.append({Kind::state, QStringLiteral("Starting…"), {}});
    else if (state.is<ClaudeChatState::Working>())
        items.append({Kind::state, QStringLiteral("Working · Esc to stop"), {}});
    else if (state.is<ClaudeChatState::Waiting>())
        items.append({Kind::state, QStringLiteral("Waiting for you"), {}, Shade::tint});
    else if (state.is<ClaudeChatState::Failed>())
        items.append({Kind::state, QStringLiteral("Stopped"), {}, Shade::red});
    else
        items.append({Kind::state, QStringLiteral("Ready"), {}});
    return items;
}

// Makes the widgets for all kinds at once, whatever the status holds. Later steps only show, hide
// and fill them, so pointers such as `m_contextRing` stay valid for the strip's life.
void ChatStatusStrip::build() {
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    const auto addItem = [this](Kind kind, QWidget* widget) {
        m_itemWidgets.insert(kind, widget);
        m_row->addWidget(widget, 0, Qt::AlignVCenter);
    };
    const auto label = [this](Kind kind, QWidget* parent) {
        // Starts empty; `show_` finds the label by its kind and fills in text and shade.
        auto* text = new ChatCardLabel(QString(), kStripText, parent, QFont::Normal, ChatCardLabel::Shade::tertiary);
        m_labels.insert(kind, text);
        return text;
    };
    // A row of a few widgets: a ring, a symbol or a spinner with a text.
    const auto group = [this](QList<QWidget*> parts, QWidget* box) {
        // The layout belongs to the box, where `applyScale` finds it again through `box->layout()`
        // to set the spacing.
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        for (QWidget* part : parts)
            row->addWidget(part, 0, Qt::AlignVCenter);
        return box;
    };

    addItem(Kind::model, label(Kind::model, this));

    auto* context = new QWidget(this);
    m_contextRing = new UsageRing(0, context);
    addItem(Kind::context, group({m_contextRing, label(Kind::context, context)}, context));

    auto* effort = new QWidget(this);
    addItem(Kind::effort,
            group({new ChatCardSymbol(QStringLiteral("gauge.with.dots.needle.50percent"), kStripText,
                                      ChatCardLabel::Shade::tertiary, effort),
                   label(Kind::effort, effort)},
                  effort));

    auto* session = new QWidget(this);
    m_sessionRing = new UsageRing(0, session);
    addItem(Kind::session, group({m_sessionRing, label(Kind::session, session)}, session));

    auto* mode = new StripCapsule(10.5, QFont::Medium, this);
    mode->setFill(StripCapsule::Fill::quaternary, 0.7);
    m_modeButton = mode;
    // The mode capsule and the subagent capsule have no entry in `m_labels`, so `show_` sets their
    // texts apart from the others.
    connect(mode, &QAbstractButton::clicked, this, &ChatStatusStrip::openModeMenu);
    addItem(Kind::mode, mode);

    auto* agents = new StripCapsule(kStripText, QFont::Normal, this);
    agents->setSymbol(QStringLiteral("person.2"));
    m_agentsButton = agents;
    connect(agents, &QAbstractButton::clicked, this, [this] { setShowsAgents(!showsAgents()); });
    addItem(Kind::subagents, agents);

    addItem(Kind::cost, label(Kind::cost, this));

    // What pushes the state to the right edge: at least 4 pixels.
    m_row->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    auto* state = new QWidget(this);
    // Symbol and spinner share one box with the text, and `show_` shows at most one of the two.
    m_stateSymbol = new ChatCardSymbol(QStringLiteral("circle.dotted"), kStripText, ChatCardLabel::Shade::tertiary, state);
    m_stateSpinner = new StatusMark(state);
    addItem(Kind::state, group({m_stateSymbol, m_stateSpinner, label(Kind::state, state)}, state));
}

void ChatStatusStrip::setStatus(const ChatStatusInfo& status) {
    // An equal status ends here, so repeated reports cost no layout and start no animation.
    if (status == m_status)
        return;
    m_status = status;
    show_(true);
}

// Brings every widget in line with `m_status`. The order counts: old looks fade out before texts
// change, all texts and marks are set before `fit` measures them, and the pictures of running
// effects are refreshed last.
void ChatStatusStrip::show_(bool animated) {
    const QList<Item> items = ChatStatusStrip::items(m_status);
    QHash<Kind, Item> shown;
    for (const Item& item : items)
        shown.insert(item.kind, item);
    // Kept because `m_items` is about to be replaced and the state's old reading is still needed
    // for comparison.
    const QList<Item> before = m_items;
    m_items = items;
    for (auto it = m_itemWidgets.begin(); it != m_itemWidgets.end(); ++it) {
        QWidget* widget = it.value();
        // Asks whether the widget would show if the strip did, so the answer holds while the strip
        // itself is hidden.
        const bool was = widget->isVisibleTo(this);
        const auto previous = std::find_if(before.begin(), before.end(), [&](const Item& i) { return i.kind == it.key(); });
        const bool reads = shown.contains(it.key());
        // The change plays on a spring: what goes fades where it stood,
        // what comes fades in, and the state that reads anew does both.
        const bool restate = animated && was && reads && it.key() == Kind::state && previous != before.end() &&
                             !(*previous == shown.value(it.key()));
        // Has to run before the widget is hidden or given its new text, while it still shows what
        // is leaving.
        if (animated && was && (!reads || restate))
            Transitions::leave(widget, {}, kStripResponse);
        if (!reads) {
            widget->hide();
            continue;
        }
        const Item& item = shown[it.key()];
        setPlainToolTip(widget, item.help);
        // Null for the two capsules, which get their labels further down.
        if (ChatCardLabel* text = m_labels.value(it.key())) {
            text->setText(item.text);
            text->setShade(cardShade(item.shade));
        }
        widget->show();
        if (animated && (!was || restate)) {
            Transitions::enter(widget, 1.0, kStripResponse);
            // What changes an item as it comes in refreshes its picture:
            // a new status below and the spinner's steps.
            if (auto* effect = dynamic_cast<ScaleEffect*>(widget->graphicsEffect()))
                effect->setKeepsPicture(true);
        }
    }
    // Without a value the ring keeps its last fraction; its item is hidden then, so the stale arc
    // is not seen.
    if (m_status.contextFraction)
        m_contextRing->setFraction(*m_status.contextFraction);
    if (m_status.sessionUsed)
        m_sessionRing->setFraction(*m_status.sessionUsed);

    if (shown.contains(Kind::mode)) {
        const Item& mode = shown[Kind::mode];
        // The cast holds because `build` stores nothing but a `StripCapsule` in this pointer; the
        // same goes for `m_agentsButton`.
        auto* capsule = static_cast<StripCapsule*>(m_modeButton);
        capsule->setLabel(mode.text);
        capsule->setAccessibleName(QStringLiteral("Permission mode: ") + mode.text);
    }
    if (shown.contains(Kind::subagents)) {
        const Item& agents = shown[Kind::subagents];
        auto* capsule = static_cast<StripCapsule*>(m_agentsButton);
        capsule->setLabel(agents.text);
        capsule->setAccessibleName(QStringLiteral("Subagents: ") + agents.text);
        // Tied to the wording in `items`: if the text there no longer ends in " running", the
        // stronger fill is lost.
        const bool running = agents.text.endsWith(QLatin1String(" running"));
        capsule->setFill(StripCapsule::Fill::tint, running ? 0.16 : 0.08);
    } else {
        // With no subagents left the capsule disappears, so its popover must not stay open without
        // it.
        setShowsAgents(false);
    }
    if (auto* popover = static_cast<SubagentPopover*>(m_popover.data()))
        popover->setAgents(m_status.subagents);

    const ClaudeChatState& state = m_status.state;
    // Set before `fit`, as either mark adds to the width the state asks for.
    m_stateSymbol->setVisible(state.is<ClaudeChatState::Starting>());
    m_stateSpinner->setVisible(state.is<ClaudeChatState::Working>());
    fit();
    // An item still coming in shows its new text, not the picture it came in with.
    for (QWidget* widget : std::as_const(m_itemWidgets))
        ScaleEffect::refresh(widget);
}

QWidget* ChatStatusStrip::item(Kind kind) const { return m_itemWidgets.value(kind); }

QString ChatStatusStrip::shownModelText() const { return m_labels[Kind::model]->text(); }

QSize ChatStatusStrip::minimumSizeHint() const {
    // The state alone, whole; everything else can give way.
    const QMargins margins = m_row->contentsMargins();
    // A small minimum lets a surrounding layout squeeze the strip below the width of its full row,
    // which is when `fit` starts to leave items out.
    return QSize(margins.left() + margins.right() + m_itemWidgets[Kind::state]->sizeHint().width(),
                 QWidget::minimumSizeHint().height());
}

void ChatStatusStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit();
}

// Say margins are 6 and 6, the spacing 10, and effort takes 50, the model 100, the mode 40 and the
// state 60: the need is 12 + 4 + 40 + 250 = 306. At a width of 280 effort goes, and 246 fits. At
// 200 the model also gives way: its room is 200 - (246 - 100) = 54, above a least of 40, so it is
// shortened. At 180 the room would be 34, so it is dropped.
void ChatStatusStrip::fit() {
    QList<Kind> kept;
    QString modelName;
    for (const Item& item : m_items) {
        kept.append(item.kind);
        if (item.kind == Kind::model)
            modelName = item.text;
    }
    ChatCardLabel* model = m_labels[Kind::model];
    // The full name goes back in before anything is measured. Otherwise a name shortened earlier
    // would be taken for its natural width and never grow again in a wider strip.
    model->setText(modelName);
    // Heard and shown in full, however it is shortened.
    model->setAccessibleName(modelName);
    setPlainToolTip(model, QString());
    // The width the kept items take: each as wide as it wants, the spacing
    // between them and before the space that pushes the state right, at
    // least 4 pixels of that space, and the margins.
    const QMargins margins = m_row->contentsMargins();
    const auto widthOf = [this](Kind kind) { return m_itemWidgets[kind]->sizeHint().width(); };
    // Counted afresh from `kept` at each call, so every item removed also gives back its spacing.
    const auto needs = [&] {
        int w = margins.left() + margins.right() + 4 + m_row->spacing() * int(kept.size());
        for (Kind kind : kept)
            w += widthOf(kind);
        return w;
    };
    const int least = ChatStyle::pixels(40, ChatContext::scaleOf(this));
    // The state is not among these kinds, so it stays even when the loop ends with the strip still
    // too narrow.
    for (Kind kind : kGiveWay) {
        if (needs() <= width())
            break;
        if (!kept.contains(kind))
            continue;
        if (kind == Kind::model) {
            // Shortened, while that leaves a few letters.
            const int room = width() - (needs() - widthOf(kind));
            // What remains for the model once everything else kept has its width. A name cut to
            // this room makes the row fit, so the loop can stop there; the tooltip then carries
            // the whole name.
            if (room >= least) {
                model->setText(model->fontMetrics().elidedText(modelName, Qt::ElideRight, room));
                setPlainToolTip(model, modelName);
                break;
            }
        }
        kept.removeAll(kind);
    }
    // Items dropped at an earlier, narrower width come back here. Kinds the status leaves out are
    // not in `m_items` and stay hidden as `show_` left them.
    for (const Item& item : m_items)
        m_itemWidgets[item.kind]->setVisible(kept.contains(item.kind));
}

// Combines the texts of `m_items` with the visibility `fit` decided on, so the order is that of
// `items`.
QList<ChatStatusStrip::Item> ChatStatusStrip::shownItems() const {
    QList<Item> shown;
    for (const Item& item : m_items)
        if (m_itemWidgets[item.kind]->isVisibleTo(this))
            shown.append(item);
    return shown;
}

// A menu still around from an earlier opening is removed first, so there is at most one.
void ChatStatusStrip::openModeMenu() {
    delete m_modeMenu;
    // The capsule's child, so that screen readers find it there.
    auto* menu = new QMenu(m_modeButton);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(QStringLiteral("Permission mode"));
    m_modeMenu = menu;
    // A copy on purpose: the detail may be overwritten with the reason for a refusal, which must
    // not reach the shared list of modes.
    for (PermissionModes::Mode mode : PermissionModes::all()) {
        auto* action = new QWidgetAction(menu);
        action->setText(mode.name);
        // A mode the agent would refuse shows why, and cannot be chosen.
        if (const std::optional<QString> why = m_whyUnavailable ? m_whyUnavailable(mode.mode) : std::nullopt) {
            mode.detail = *why;
            action->setEnabled(false);
        }
        setPlainToolTip(action, mode.detail);
        action->setCheckable(true);
        // While the status names no mode the comparison is false for each of them, and none is
        // checked.
        const bool checked = m_status.permissionMode == mode.mode;
        action->setChecked(checked);
        action->setDefaultWidget(new ModeMenuItem(menu, action, mode, checked));
        // Every choice is sent, the mode in effect too; the capsule shows
        // the new mode once the chat's status says so.
        connect(action, &QAction::triggered, this, [this, value = mode.mode] {
            if (m_switchMode)
                m_switchMode(value);
        });
        menu->addAction(action);
    }
    // Above the capsule, or below it when the screen has no room above.
    const QSize size = menu->sizeHint();
    // The menu's height is needed before it opens, hence the size hint. For a height of 120 the
    // top lies 122 above the capsule's top, which leaves a gap of 2. If that is above the screen's
    // usable area, the menu goes 2 below the capsule instead.
    QPoint at = m_modeButton->mapToGlobal(QPoint(0, -size.height() - 2));
    if (const QScreen* screen = m_modeButton->screen(); screen && at.y() < screen->availableGeometry().top())
        at = m_modeButton->mapToGlobal(QPoint(0, m_modeButton->height() + 2));
    menu->popup(at);
    // The keys have a starting point at once. The test matters, as an empty list has no first
    // action to take.
    if (!menu->actions().isEmpty())
        menu->setActiveAction(menu->actions().constFirst());
}

// The pointer alone is not enough: a closed popover may exist a little longer until it is deleted.
bool ChatStatusStrip::showsAgents() const { return m_popover && m_popover->isVisible(); }

// Does nothing when the popover is already as asked, so `show_` can call it with each status that
// has no subagents.
void ChatStatusStrip::setShowsAgents(bool shows) {
    if (shows == showsAgents())
        return;
    if (!shows) {
        if (m_popover)
            m_popover->close();
        return;
    }
    // An empty list opens nothing, even when asked to.
    if (m_status.subagents.isEmpty())
        return;
    // Made anew on each opening: every row starts with its cards hidden.
    auto* popover = new SubagentPopover(m_agentsButton, m_status.subagents);
    m_popover = popover;
    // Sized and placed before it appears, so it does not jump into position in view.
    popover->fit();
    popover->popUp();
}

QWidget* ChatStatusStrip::agentsPopover() const { return m_popover; }

SubagentList* ChatStatusStrip::subagentList() const {
    // The cast holds because `setShowsAgents` is the only place that sets `m_popover`, and it
    // stores a `SubagentPopover`.
    return m_popover ? static_cast<SubagentPopover*>(m_popover.data())->list() : nullptr;
}

// Sets the measures the strip itself holds: spacing, margins, rings and spinner; the capsules
// follow the scale on their own. `fit` comes last, as these change the width the items need.
void ChatStatusStrip::applyScale() {
    const double z = ChatContext::scaleOf(this);
    m_row->setSpacing(ChatStyle::pixels(10, z));
    m_row->setContentsMargins(ChatStyle::pixels(6, z), 0, ChatStyle::pixels(6, z), 0);
    // Just the four grouped items have a layout of their own; the other kinds are single widgets.
    // The state's parts stand a little further apart, 5 against 4.
    for (QWidget* box : {m_itemWidgets[Kind::context], m_itemWidgets[Kind::session], m_itemWidgets[Kind::effort],
                         m_itemWidgets[Kind::state]})
        box->layout()->setSpacing(ChatStyle::pixels(box == m_itemWidgets[Kind::state] ? 5 : 4, z));
    const int ring = ChatStyle::pixels(11, z);
    m_contextRing->setFixedSize(ring, ring);
    m_sessionRing->setFixedSize(ring, ring);
    m_stateSpinner->setFixedSize(ChatStyle::pixels(12, z), ChatStyle::pixels(12, z));
    fit();
}

} // namespace kestro
