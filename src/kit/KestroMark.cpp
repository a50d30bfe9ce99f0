#include "kit/KestroMark.h"

#include "kit/ContinuousCorners.h"
#include "kit/Theme.h"
#include "shared/KestroGlyph.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

namespace kestro {

namespace {

// The mark only decorates what names the application beside it.
class HiddenMark : public QAccessibleWidget {
public:
    explicit HiddenMark(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        return s;
    }
};

QAccessibleInterface* hiddenMark(const QString& className, QObject* object) {
    if (className == QLatin1String("kestro::KestroMark") && object && object->isWidgetType())
        return new HiddenMark(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

KestroMark::KestroMark(const QColor& color, QWidget* parent) : QWidget(parent), m_color(color) {
    static const bool installed = [] {
        QAccessible::installFactory(hiddenMark);
        return true;
    }();
    Q_UNUSED(installed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void KestroMark::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

KestroMark::Geometry KestroMark::geometry(const QRectF& rect) {
    const double w = std::max(0.0, std::min(rect.width(), rect.height()));
    const QRectF square(rect.center().x() - w / 2, rect.center().y() - w / 2, w, w);
    const double glyphW = 0.66 * w;
    const double glyphH = glyphW / KestroGlyph::aspectRatio;
    return {square, 0.24 * w,
            QRectF(square.center().x() - glyphW / 2, square.center().y() - glyphH / 2, glyphW, glyphH)};
}

void KestroMark::paint(QPainter& painter, const QRectF& rect, const QColor& color) {
    const Geometry g = geometry(rect);
    if (!(g.plate.width() > 0))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(ContinuousCorners::path(g.plate, g.radius), color);
    painter.fillPath(KestroGlyph().path(g.glyph), Theme::markInk(color));
    painter.restore();
}

void KestroMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, rect(), m_color);
}

} // namespace kestro
