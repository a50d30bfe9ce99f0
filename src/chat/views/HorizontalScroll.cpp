#include "chat/views/HorizontalScroll.h"

#include "kit/SlimScrollBar.h"

#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace kestro {

HorizontalScroll::HorizontalScroll(QWidget* content, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SlimScrollBar::apply(horizontalScrollBar());
    setWidgetResizable(false);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setWidget(content);
    content->setAutoFillBackground(false);
    content->installEventFilter(this);
    fit();
}

void HorizontalScroll::setShowsIndicator(bool shows) {
    m_showsIndicator = shows;
    fit();
}

QSize HorizontalScroll::sizeHint() const {
    const QSize content = widget() ? widget()->sizeHint() : QSize();
    return QSize(content.width(), height());
}

QSize HorizontalScroll::minimumSizeHint() const { return QSize(0, height()); }

bool HorizontalScroll::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
        fit();
    return QScrollArea::eventFilter(watched, event);
}

void HorizontalScroll::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fit();
}

// The content at its natural size, at least as wide as the area; the area
// as high as the content (and the scroll bar while it shows).
void HorizontalScroll::fit() {
    QWidget* content = widget();
    if (!content)
        return;
    const QSize natural = content->sizeHint().expandedTo(content->minimumSizeHint());
    const int contentWidth = std::max(natural.width(), viewport()->width());
    if (content->size() != QSize(contentWidth, natural.height()))
        content->resize(contentWidth, natural.height());
    const bool overflows = natural.width() > width();
    const bool bar = m_showsIndicator && overflows;
    setHorizontalScrollBarPolicy(bar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int height = natural.height() + (bar ? horizontalScrollBar()->sizeHint().height() : 0);
    if (height != this->height() || minimumHeight() != height) {
        setFixedHeight(height);
        updateGeometry();
    }
}

void HorizontalScroll::wheelEvent(QWheelEvent* event) {
    QPoint delta = event->angleDelta();
    if (event->modifiers() & Qt::ShiftModifier && delta.x() == 0)
        delta = QPoint(delta.y(), 0);
    if (std::abs(delta.x()) <= std::abs(delta.y()) || horizontalScrollBar()->maximum() == 0) {
        event->ignore();
        return;
    }
    QScrollBar* bar = horizontalScrollBar();
    const QPoint pixels = event->pixelDelta();
    const int step = !pixels.isNull() && pixels.x() != 0 ? pixels.x() : delta.x() / 8 * 2;
    bar->setValue(bar->value() - step);
    event->accept();
}

} // namespace kestro
