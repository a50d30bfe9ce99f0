/*
 * Draws one folder as a button and turns a click or Return into its action. The pointer entering
 * or leaving sets the target of a spring value, and painting reads that value to fade the
 * background and the arrow together. Return takes two steps: event() claims it at the shortcut
 * stage, then keyPressEvent() clicks, so keyboard and mouse end in the same clicked signal.
 */
#include "projects/views/RecentRow.h"

#include "kit/ContinuousCorners.h"
#include "kit/FontSize.h"
#include "kit/PlainToolTip.h"
#include "kit/Shades.h"
#include "kit/SpringValue.h"
#include "kit/Theme.h"
#include "kit/WindowAppearance.h"
#include "platform/PathText.h"
#include "platform/Paths.h"
#include "platform/Symbols.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace kestro {

namespace {

constexpr double kRecentPadX = 12;
constexpr double kRecentPadY = 8;

QFont recentNameFont() { return FontSize::weighted(13, QFont::Normal); }
QFont recentCaptionFont() { return FontSize::weighted(11, QFont::Normal); }

// Secondary text strong enough for 4.5:1 on the window's background.
QColor recentSecondary(bool dark) {
    QColor c = Shades::primary(dark);
    c.setAlphaF(0.62f);
    return c;
}

// Trailing slashes go first, or "/home/a/b/" would yield "/home/a/b"; once stripped, its last
// slash is at index 7 and the result is "/home/a". "/srv" has its slash at 0 and gives "/", as
// does a path with no slash.
QString recentParentOf(const QString& path) {
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : p.left(slash);
}

} // namespace

RecentRow::RecentRow(const QString& folder, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_folder(folder) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setText(PathText::displayName(folder));
    setPlainToolTip(this, folder);
    setAccessibleName(text() + QStringLiteral(", ") + location());
    m_hover = new SpringValue(this, 0.15, 1.0, 0);
    // The connection holds the action; an empty one makes the click do nothing.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

QString RecentRow::abbreviated(const QString& path) { return Paths::withTilde(path); }

QString RecentRow::location() const { return abbreviated(recentParentOf(m_folder)); }

double RecentRow::arrowOpacity() const { return m_hover->value(); }

QSize RecentRow::sizeHint() const {
    // Must match the vertical arithmetic in paintEvent: name, a gap of 1, caption. With font
    // heights of 16 and 13 that is 30, and 16 of padding makes 46; rounding up keeps fractional
    // heights from being cut.
    const double h = QFontMetricsF(recentNameFont()).height() + 1 + QFontMetricsF(recentCaptionFont()).height();
    return {440, int(std::ceil(h + 2 * kRecentPadY))};
}

void RecentRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = WindowAppearance::isDark(this);
    const QRectF r(rect());
    const double hover = m_hover->value();
    if (hover > 0) {
        QColor fill = Shades::quaternary(dark);
        fill.setAlphaF(fill.alphaF() * float(hover));
        p.fillPath(ContinuousCorners::path(r, 8), fill);
    }
    if (hasFocus()) {
        // The 1.5 wide pen reaches 0.75 past its path, so the inset of 1 keeps the ring inside the
        // row.
        p.setPen(QPen(Shades::tint(this), 1.5));
        p.drawPath(ContinuousCorners::path(r.adjusted(1, 1, -1, -1), 7));
    }
    double x = kRecentPadX;
    Symbols::paint(p, QRectF(x, (r.height() - 16) / 2, 20, 16), QStringLiteral("folder.fill"), Theme::brand());
    x += 20 + 12;
    const double arrow = 10;
    // The arrow's room is kept even while it is hidden, so the text does not shift or elide anew
    // on hover. At width 440 the text runs from 44 to 406, 362 wide.
    const double right = r.width() - kRecentPadX - arrow - 12;
    const QFont nameFont = recentNameFont();
    const QFont captionFont = recentCaptionFont();
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF captionMetrics(captionFont);
    const double textWidth = std::max(0.0, right - x);
    const double top = (r.height() - nameMetrics.height() - 1 - captionMetrics.height()) / 2;
    p.setFont(nameFont);
    p.setPen(Shades::primary(dark));
    p.drawText(QRectF(x, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nameMetrics.elidedText(text(), Qt::ElideRight, textWidth));
    p.setFont(captionFont);
    p.setPen(recentSecondary(dark));
    // The location is elided at its left, so the nearest parent folders stay readable, while the
    // name loses its end.
    p.drawText(QRectF(x, top + nameMetrics.height() + 1, textWidth, captionMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, captionMetrics.elidedText(location(), Qt::ElideLeft, textWidth));
    if (hover > 0) {
        // The caption's 0.62 alpha is scaled by the hover value, so at 0.5 the arrow is drawn at
        // 0.31.
        QColor ink = recentSecondary(dark);
        ink.setAlphaF(ink.alphaF() * float(hover));
        Symbols::paint(p, QRectF(r.width() - kRecentPadX - arrow, (r.height() - arrow) / 2, arrow, arrow),
                       QStringLiteral("arrow.right"), ink);
    }
}

namespace {
bool recentRowReturn(const QKeyEvent* key) {
    // Enter on the keypad carries KeypadModifier, so that bit is masked out; Shift+Return or
    // Ctrl+Return still fails the test and goes to the base class.
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}
} // namespace

// Return on a focused row opens its folder, ahead of the view's own Return.
bool RecentRow::event(QEvent* event) {
    // Accepting a ShortcutOverride tells Qt to deliver the key as an ordinary key press instead of
    // matching it to a shortcut.
    if (event->type() == QEvent::ShortcutOverride && recentRowReturn(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QAbstractButton::event(event);
}

void RecentRow::keyPressEvent(QKeyEvent* event) {
    if (recentRowReturn(event)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void RecentRow::setHovering(bool hovering) {
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_hover->setTarget(hovering ? 1 : 0);
    update();
}

// One click opens the project. Opening moves it up a list by recent use,
// so the second press of a double-click would open the row that took its
// place: that press is let go.
void RecentRow::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void RecentRow::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void RecentRow::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

} // namespace kestro
