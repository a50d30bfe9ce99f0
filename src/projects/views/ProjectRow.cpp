/*
 * Paints a project as one wide button and passes its click on to the caller's action. setValues
 * replaces the state on show; paintEvent works from that state, the clock and the hover spring,
 * and lays items out from both ends so that the name and path get what remains. Enter and leave
 * events set the spring's target, and its value drives the highlight and the chevron alike. The
 * spoken text comes from the same name, date and running flag as the picture.
 */
#include "projects/views/ProjectRow.h"

#include "kit/PlainToolTip.h"
#include "kit/SpringValue.h"
#include "platform/ColorMath.h"
#include "platform/DateText.h"
#include "platform/Symbols.h"
#include "projects/ProjectSort.h"
#include "projects/views/HomeStyle.h"
#include "projects/views/ProjectMenu.h"
#include "projects/views/ProjectPath.h"
#include "spaces/views/SpaceIconView.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace kestro {

namespace {

constexpr double kRowSide = 12;
constexpr double kRowGap = 12;
constexpr double kRowIcon = 32;
constexpr double kBadgeFontSize = 10.5;
constexpr double kChevron = 10;

QFont rowNameFont() { return HomeStyle::font(13, QFont::Medium); }
QFont badgeFont() { return HomeStyle::font(kBadgeFontSize, QFont::DemiBold); }

} // namespace

QColor ProjectRow::badgeInk(const QColor& accent) {
    return ColorMath::reaching(accent, badgeGround(accent), 4.5);
}

// Contrast needs an opaque colour to measure against, so the translucent layers are flattened
// here. White at 0.085 over (20, 20, 22) gives about (40, 40, 42), and 18 percent of the accent
// goes on top.
QColor ProjectRow::badgeGround(const QColor& accent) {
    QColor fill = accent;
    // This alpha has to match the capsule's fill in paintEvent; otherwise badgeInk would be fitted
    // to a ground that is not drawn.
    fill.setAlphaF(0.18f);
    // The list's fill with a hovered row's highlight over the backdrop: the
    // lightest ground the badge stands on.
    const QColor listGround = ColorMath::over(HomeStyle::white(0.085), QColor(20, 20, 22));
    return ColorMath::over(fill, listGround);
}

ProjectRow::ProjectRow(const QString& folder, const Values& values, std::function<void()> action, QWidget* parent,
                       Clock now)
    : QAbstractButton(parent), m_folder(folder), m_action(std::move(action)), m_now(std::move(now)) {
    // An empty clock falls back to the system time, so dateText can call m_now without a check.
    if (!m_now)
        m_now = [] { return QDateTime::currentDateTime(); };
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setPlainToolTip(this, folder);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_hover = HomeStyle::hoverSpring(this);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    // Comes after the clock fallback because setValues builds the spoken text, which calls m_now
    // when there is a date.
    setValues(values);
}

void ProjectRow::setValues(const Values& values) {
    m_values = values;
    setText(displayName());
    setAccessibleName(spokenText());
    update();
}

QString ProjectRow::displayName() const { return m_values.space.displayName(m_folder); }

QString ProjectRow::dateText() const {
    const QDateTime& when = m_values.lastActivity;
    // Both forms of "unknown" give an empty string, which paintEvent and spokenText take as the
    // sign to leave the date out.
    if (!when.isValid() || when <= ProjectSorting::distantPast())
        return {};
    // Counted from the activity to now, so the past is positive: two hours ago is 7200.
    return DateText::relative(when.secsTo(m_now()));
}

double ProjectRow::chevronOpacity() const { return m_hover->value(); }

QString ProjectRow::spokenText() const {
    QStringList parts{displayName(), ProjectPath::text(m_folder)};
    if (m_values.isRunning)
        parts << QStringLiteral("Open");
    if (const QString date = dateText(); !date.isEmpty())
        parts << date;
    return parts.join(QStringLiteral(", "));
}

QSize ProjectRow::sizeHint() const { return {480, kHeight}; }

void ProjectRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF body = QRectF(rect()).adjusted(0, 4, 0, -4);
    const double hover = m_hover->value();
    // Hover and press add up: a fully hovered row held down gets 0.06 + 0.04 = 0.10 of white, a
    // row pressed from the keyboard without the pointer 0.04.
    if (hover > 0 || isDown())
        HomeStyle::panel(p, body, 9, HomeStyle::white(0.06 * hover + (isDown() ? 0.04 : 0)), QColor());
    if (hasFocus()) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(HomeStyle::white(0.55), 1));
        // The half pixel inset keeps the one pixel line inside the body and on whole pixels.
        p.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        p.restore();
    }
    const QString name = displayName();
    const QColor accent = m_values.space.accent();
    p.setRenderHint(QPainter::Antialiasing);
    double left = body.left() + kRowSide;
    SpaceIconView::paint(p, QPointF(left, body.center().y() - kRowIcon / 2), kRowIcon, m_values.space.icon, accent,
                         name);
    left += kRowIcon + kRowGap;
    // From here on, right is the edge still free: each trailing item moves it left by its own
    // width and a gap.
    double right = body.right() - kRowSide;

    // From the trailing edge: chevron, date column, badge.
    const QRectF chevron(right - kChevron, body.center().y() - kChevron / 2, kChevron, kChevron);
    if (hover > 0) {
        QColor ink = HomeStyle::tertiaryText();
        ink.setAlphaF(ink.alphaF() * float(hover));
        Symbols::paint(p, chevron, QStringLiteral("chevron.right"), ink);
    }
    // Taken off even when no chevron is painted, so the date and badge do not shift when the
    // pointer arrives.
    right -= kChevron + kRowGap;
    // The date moves on with the clock; the name screen readers hear follows
    // what each paint shows, so the two never read apart.
    if (const QString spoken = spokenText(); spoken != accessibleName())
        setAccessibleName(spoken);
    if (const QString date = dateText(); !date.isEmpty()) {
        p.setFont(HomeStyle::font(12));
        p.setPen(HomeStyle::secondaryText());
        const QRectF column(right - kDateColumn, body.top(), kDateColumn, body.height());
        p.drawText(column, Qt::AlignRight | Qt::AlignVCenter,
                   HomeStyle::elided(date, HomeStyle::font(12), kDateColumn, Qt::ElideRight));
        // A date uses the full column however short its text, which lines dates up from row to
        // row. Without one, the badge and texts move into that room.
        right -= kDateColumn + kRowGap;
    }
    if (m_values.isRunning) {
        const QFont f = badgeFont();
        const QFontMetricsF m(f);
        const QString badge = QStringLiteral("Open");
        // Leaves 7 on either side of the word and 2 above and below it.
        const QSizeF size(m.horizontalAdvance(badge) + 14, m.height() + 4);
        const QRectF capsule(right - size.width(), body.center().y() - size.height() / 2, size.width(), size.height());
        QColor fill = accent;
        fill.setAlphaF(0.18f);
        HomeStyle::panel(p, capsule, capsule.height() / 2, fill, QColor());
        // The accent as ink, moved toward white as far as it must to read at
        // 4.5:1 on its own fill over the (hovered) list.
        p.setFont(f);
        p.setPen(ProjectRow::badgeInk(accent));
        p.drawText(capsule, Qt::AlignCenter, badge);
        right -= size.width() + kRowGap;
    }
    // The name and path take what is left, keeping 12 of flexible space.
    const double textWidth = std::max(0.0, right - left);
    const QFont nameFont = rowNameFont();
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF pathMetrics(ProjectPath::font());
    const double nameHeight = std::ceil(nameMetrics.height());
    const double pathHeight = std::ceil(pathMetrics.height());
    // Centres the name, a gap of 2 and the path as one block.
    const double top = body.center().y() - (nameHeight + 2 + pathHeight) / 2;
    p.setFont(nameFont);
    p.setPen(HomeStyle::primaryText());
    p.drawText(QRectF(left, top, textWidth, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
               HomeStyle::elided(name, nameFont, textWidth, Qt::ElideRight));
    ProjectPath::paint(p, QRectF(left, top + nameHeight + 2, textWidth, pathHeight), m_folder);
}

void ProjectRow::setHovering(bool hovering) {
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    // Painting reads the spring's value and not m_hovering, so the highlight and chevron follow
    // the spring while isHovering() answers for the pointer at once.
    m_hover->setTarget(hovering ? 1 : 0);
    update();
}

// One click opens the project. Opening moves it up a list by recent use,
// so the second press of a double-click would open the row that took its
// place: that press is let go.
void ProjectRow::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void ProjectRow::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void ProjectRow::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

void ProjectRow::contextMenuEvent(QContextMenuEvent* event) {
    ProjectMenu menu(m_folder, displayName(), m_values.isRunning, m_action, this);
    // exec returns only when the menu has closed, so a menu on the stack lives as long as it is on
    // screen.
    menu.exec(event->globalPos());
}

} // namespace kestro
