/*
 * Draws and runs a card for one project folder: icon, name, summary, a strip of its local ports
 * and a wide button. The card paints the texts and icon itself, while the ports and the wide
 * button are child widgets placed by layOut. Both sides take the strip's height from stripTop, so
 * painting and placing have to change together. New data enters through setValues, which rebuilds
 * the port buttons only when the ports differ. Hovering drives one spring, read by the card's
 * border and by the wide button's fill.
 */
#include "projects/views/OnlineCard.h"

#include "kit/PlainToolTip.h"
#include "kit/SpringValue.h"
#include "platform/Symbols.h"
#include "projects/views/HomeStyle.h"
#include "projects/views/ProjectMenu.h"
#include "spaces/views/SpaceIconView.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include <cmath>

namespace kestro {

namespace {

constexpr double kCardMargin = 16;
constexpr double kCardGap = 12;
constexpr double kCardIcon = 40;
constexpr double kStripHeight = 20;
constexpr double kCardButtonHeight = 30;
constexpr double kPortFontSize = 10.5;

QFont cardNameFont() { return HomeStyle::font(14, QFont::DemiBold); }
QFont cardSummaryFont() { return HomeStyle::font(11.5); }
QFont portFont() {
    QFont f = HomeStyle::font(kPortFontSize, QFont::Medium);
    return f;
}

// A capsule with a green dot and ":port".
class OnlineCardPortButton : public QAbstractButton {
public:
    OnlineCardPortButton(qint64 port, QWidget* parent) : QAbstractButton(parent), m_port(port) {
        setText(QStringLiteral(":") + QString::number(port));
        const QString tip = QStringLiteral("Open localhost:") + QString::number(port);
        setToolTip(tip);
        setAccessibleName(tip);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // The text is set once above, so the size can be fixed here for good.
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override {
        const double text = QFontMetricsF(portFont()).horizontalAdvance(this->text());
        // Left margin 7, dot 5, gap 4, the text, right margin 7. The text is painted from 16, the
        // sum of the first three, so these numbers go with those in paintEvent. Rounding up keeps
        // the last digit from being cut.
        return {int(std::ceil(7 + 5 + 4 + text + 7)), int(kStripHeight)};
    }
    qint64 port() const { return m_port; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRectF r(rect());
        HomeStyle::panel(p, r, r.height() / 2, HomeStyle::white(isDown() ? 0.12 : 0.07), QColor());
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(52, 199, 89));
        p.drawEllipse(QRectF(7, (r.height() - 5) / 2, 5, 5));
        p.setFont(portFont());
        p.setPen(HomeStyle::primaryText());
        p.drawText(r.adjusted(16, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
        if (hasFocus()) {
            p.setPen(QPen(HomeStyle::white(0.6), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2, r.height() / 2);
        }
    }

private:
    qint64 m_port;
};

// The card's wide button; its fill follows the card's hover.
class OnlineCardMainButton : public QAbstractButton {
public:
    OnlineCardMainButton(SpringValue* hover, QWidget* parent) : QAbstractButton(parent), m_hover(hover) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    // Opening moves the card to the front, as it does the project's row:
    // the second press of a double-click is let go (see ProjectRow).
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRectF r(rect());
        // 0.07 at rest, 0.12 when the card is fully hovered and 0.17 when the button is also
        // pressed.
        const double opacity = 0.07 + 0.05 * m_hover->value() + (isDown() ? 0.05 : 0);
        HomeStyle::panel(p, r, 8, HomeStyle::white(opacity), QColor());
        p.setFont(HomeStyle::font(12, QFont::Medium));
        p.setPen(HomeStyle::primaryText());
        p.drawText(r, Qt::AlignCenter, text());
        if (hasFocus()) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(HomeStyle::white(0.6), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        }
    }

private:
    SpringValue* m_hover;
};

// Whole pixels, so the heights added up in stripTop match the lines that paintEvent draws.
double cardLineHeight(const QFont& font) { return std::ceil(QFontMetricsF(font).height()); }

} // namespace

OnlineCard::OnlineCard(const QString& folder, const Values& values, std::function<void()> action, Opener openUrl,
                       QWidget* parent)
    : QWidget(parent), m_folder(folder), m_values(values), m_action(std::move(action)), m_openUrl(std::move(openUrl)) {
    setAttribute(Qt::WA_Hover);
    setPlainToolTip(this, folder);
    // Made before the button, which keeps the pointer and reads it on every paint.
    m_hover = HomeStyle::hoverSpring(this);
    auto* button = new OnlineCardMainButton(m_hover, this);
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    // The spring's steps repaint the card; the button's fill depends on the same value, so it is
    // repainted with them.
    connect(m_hover, &SpringValue::valueChanged, button, qOverload<>(&QWidget::update));
    m_button = button;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Needs m_button, so it comes after the button is made. m_values already equals `values` here,
    // so setValues sees no change of ports and the first buttons have to be built by the call
    // below.
    setValues(values);
    rebuildPorts();
}

void OnlineCard::setValues(const Values& values) {
    // Compared before m_values is overwritten, since afterwards the two would be equal.
    const bool portsChanged = values.presence.ports != m_values.presence.ports;
    m_values = values;
    m_button->setText(buttonTitle(values.isRunning));
    m_button->setAccessibleName(m_button->text());
    m_button->setAccessibleDescription(displayName());
    setAccessibleName(displayName() + QStringLiteral(", ") + summary());
    // Rebuilding deletes the buttons, and with them the keyboard focus or a press under way, so an
    // update with the same ports leaves them alone.
    if (portsChanged)
        rebuildPorts();
    update();
}

QString OnlineCard::displayName() const { return m_values.space.displayName(m_folder); }

// Two sessions, one port and an open project give "2 Claude sessions · 1 local server · open in
// Kestro". Having no server adds no part, while having no session is said outright.
QString OnlineCard::summary(const ProjectPresence& presence, bool isRunning) {
    QStringList parts;
    if (presence.claudes == 0)
        parts << QStringLiteral("No Claude running");
    else if (presence.claudes == 1)
        parts << QStringLiteral("1 Claude session");
    else
        parts << QString::number(presence.claudes) + QStringLiteral(" Claude sessions");
    const qsizetype servers = presence.ports.size();
    if (servers == 1)
        parts << QStringLiteral("1 local server");
    else if (servers > 1)
        parts << QString::number(servers) + QStringLiteral(" local servers");
    parts << (isRunning ? QStringLiteral("open in Kestro") : QStringLiteral("not open in Kestro"));
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString OnlineCard::buttonTitle(bool isRunning) {
    return isRunning ? QStringLiteral("Switch to Project") : QStringLiteral("Open in Kestro");
}

// The text beside or in place of the port buttons: a note when there are no ports, "+2" when two
// ports are over the button limit, and empty when each port has its button.
QString OnlineCard::stripText(const QList<qint64>& ports) {
    if (ports.isEmpty())
        return QStringLiteral("No local servers");
    if (ports.size() > kMaxPortButtons)
        return u'+' + QString::number(ports.size() - kMaxPortButtons);
    return {};
}

void OnlineCard::rebuildPorts() {
    qDeleteAll(m_ports);
    // The pointers dangle after the deletion and layOut walks this list, so it is emptied at once.
    m_ports.clear();
    for (qint64 port : m_values.presence.ports.mid(0, kMaxPortButtons)) {
        auto* button = new OnlineCardPortButton(port, this);
        connect(button, &QAbstractButton::clicked, this, [this, port] {
            const QUrl url(QStringLiteral("http://localhost:") + QString::number(port), QUrl::StrictMode);
            // A number outside the range of ports, such as 70000, makes the URL invalid, and the
            // click then does nothing.
            if (url.isValid() && url.port() == port && m_openUrl)
                m_openUrl(url.toString());
        });
        // A child made after its parent is on screen stays hidden until it is shown.
        button->show();
        m_ports.append(button);
    }
    // Tab order follows the card: ports, then the main button.
    QWidget* previous = nullptr;
    for (QAbstractButton* port : std::as_const(m_ports)) {
        if (previous)
            setTabOrder(previous, port);
        previous = port;
    }
    if (previous)
        setTabOrder(previous, m_button);
    // New buttons start at the card's corner, so they are placed right away instead of at the next
    // resize.
    layOut();
}

// Adds up what paintEvent draws above the strip. With a name line of 17 and summary lines of 14 it
// is 16 + 4 + 40 + 12 + 17 + 5 + 28 + 12 = 134. Two summary lines are counted even when the text
// fills one.
double OnlineCard::stripTop() const {
    return kCardMargin + 4 + kCardIcon + kCardGap + cardLineHeight(cardNameFont()) + 5 +
           2 * cardLineHeight(cardSummaryFont()) + kCardGap;
}

// The height depends on the fonts alone, not on the card's values, so cards come out equally tall,
// which OnlineGrid counts on when it measures its first card. A strip at 134 gives 134 + 20 + 12 +
// 30 + 16 = 212.
QSize OnlineCard::sizeHint() const {
    const double h = stripTop() + kStripHeight + kCardGap + kCardButtonHeight + kCardMargin;
    return {260, int(std::ceil(h))};
}

QSize OnlineCard::minimumSizeHint() const { return {200, sizeHint().height()}; }

void OnlineCard::layOut() {
    const double strip = stripTop();
    double x = kCardMargin;
    // The strip is centred in the card, as the rest of it.
    double total = 0;
    for (QAbstractButton* port : std::as_const(m_ports))
        total += port->width() + 6;
    const QString more = stripText(m_values.presence.ports);
    // With a "+n" text the gap after the last button stays, as it parts the two; without one, that
    // trailing gap is taken off again. With no ports the total stays 0 and the note is centred by
    // paintEvent instead.
    if (!more.isEmpty() && !m_ports.isEmpty())
        total += QFontMetricsF(HomeStyle::font(kPortFontSize)).horizontalAdvance(more);
    else if (total > 0)
        total -= 6;
    // Two buttons of 50 make 106 with their gap, so on a card 260 wide they start at 77. A strip
    // wider than the card allows starts at the margin and runs over to the right.
    x = std::max(kCardMargin, (width() - total) / 2);
    for (QAbstractButton* port : std::as_const(m_ports)) {
        port->move(int(std::round(x)), int(std::round(strip)));
        x += port->width() + 6;
    }
    const double buttonTop = strip + kStripHeight + kCardGap;
    m_button->setGeometry(int(kCardMargin), int(std::round(buttonTop)), int(width() - 2 * kCardMargin),
                          int(kCardButtonHeight));
}

void OnlineCard::resizeEvent(QResizeEvent*) { layOut(); }

void OnlineCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r(rect());
    const double hover = m_hover->value();
    // The border's opacity doubles from 0.06 to 0.12 as the hover completes, while the fill stays
    // the same.
    HomeStyle::panel(p, r, 14, HomeStyle::white(0.035), HomeStyle::white(0.06 + 0.06 * hover));
    const QString name = displayName();
    const double iconTop = kCardMargin + 4;
    p.setRenderHint(QPainter::Antialiasing);
    SpaceIconView::paint(p, QPointF((width() - kCardIcon) / 2, iconTop), kCardIcon, m_values.space.icon,
                         m_values.space.accent(), name);
    const double inner = width() - 2 * kCardMargin;
    double y = iconTop + kCardIcon + kCardGap;
    const QFont nameFont = cardNameFont();
    p.setFont(nameFont);
    p.setPen(HomeStyle::primaryText());
    const double nameHeight = cardLineHeight(nameFont);
    p.drawText(QRectF(kCardMargin, y, inner, nameHeight), Qt::AlignHCenter | Qt::AlignVCenter,
               HomeStyle::elided(name, nameFont, inner, Qt::ElideRight));
    y += nameHeight + 5;
    const QFont summaryFont = cardSummaryFont();
    p.setFont(summaryFont);
    p.setPen(HomeStyle::secondaryText());
    // Two lines high, as stripTop assumes: a long summary wraps once before it reaches the strip.
    const QRectF summaryRect(kCardMargin, y, inner, 2 * cardLineHeight(summaryFont));
    p.drawText(summaryRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, summary());
    const QString more = stripText(m_values.presence.ports);
    if (!more.isEmpty()) {
        const QFont stripFont = HomeStyle::font(kPortFontSize);
        p.setFont(stripFont);
        p.setPen(HomeStyle::tertiaryText());
        const double strip = stripTop();
        // With no port buttons, symbol and note are centred here as one group: 12 for the symbol,
        // 6 between, then the text.
        if (m_ports.isEmpty()) {
            const QFontMetricsF m(stripFont);
            const double symbol = 12;
            const double w = symbol + 6 + m.horizontalAdvance(more);
            const double left = (width() - w) / 2;
            Symbols::paint(p, QRectF(left, strip + (kStripHeight - symbol) / 2, symbol, symbol),
                           QStringLiteral("network.slash"), HomeStyle::tertiaryText());
            p.drawText(QRectF(left + symbol + 6, strip, w, kStripHeight), Qt::AlignLeft | Qt::AlignVCenter, more);
        } else {
            const QAbstractButton* last = m_ports.last();
            // QRect::right() is the last pixel inside the button, x + width - 1, so adding 7
            // leaves the same gap of 6 that layOut counted.
            p.drawText(QRectF(last->geometry().right() + 7, strip, 60, kStripHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       more);
        }
    }
}

void OnlineCard::setHovering(bool hovering) {
    // Leaves the spring and the repaints alone when nothing changed.
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_hover->setTarget(hovering ? 1 : 0);
    m_button->update();
    update();
}

void OnlineCard::enterEvent(QEnterEvent*) { setHovering(true); }
void OnlineCard::leaveEvent(QEvent*) { setHovering(false); }

void OnlineCard::contextMenuEvent(QContextMenuEvent* event) {
    // The menu is handed the same action that the wide button runs.
    ProjectMenu menu(m_folder, displayName(), m_values.isRunning, m_action, this);
    menu.exec(event->globalPos());
}

} // namespace kestro
