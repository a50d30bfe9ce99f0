#include "projects/views/HomeBackdrop.h"

#include "spaces/views/Grain.h"

#include <QLinearGradient>
#include <QPainter>

namespace kestro {

HomeBackdrop::HomeBackdrop(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_grain = new GrainView(kGrainAmount, true, this);
    m_grain->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HomeBackdrop::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient ground(0, 0, 0, height());
    ground.setColorAt(0, QColor(20, 20, 22));
    ground.setColorAt(1, QColor(14, 14, 16));
    p.fillRect(rect(), ground);
}

void HomeBackdrop::resizeEvent(QResizeEvent*) { m_grain->setGeometry(rect()); }

} // namespace kestro
