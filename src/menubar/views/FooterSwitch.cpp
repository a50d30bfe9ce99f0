/*
 * Draws a pill-shaped on/off switch that reads its look from isChecked() at each paint and leaves
 * the toggling to QAbstractButton.
 */
#include "menubar/views/FooterSwitch.h"

#include "kit/ClickToggleAccessible.h"
#include "kit/Theme.h"

#include <QPainter>

namespace kestro {

FooterSwitch::FooterSwitch(const QString& label, QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    ClickToggleAccessible::apply(this);
    setAccessibleName(label);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void FooterSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? Theme::mark() : QColor(255, 255, 255, 56));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The knob keeps 1.5 pixels clear of the track: at 26 by 15 the track is 25 by 14, the knob 11
    // wide, and its left edge at 2 when off and 13 when on.
    const double knob = track.height() - 3;
    const double x = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 1.5, knob, knob));
}

} // namespace kestro
